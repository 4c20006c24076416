#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "ti89/text_body.h"

namespace wexal::ti89 {

// Folder and variable names are stored in 8-byte fields, zero-filled; a name
// of 8 bytes fills its field with no zero byte.
inline constexpr std::size_t name_field_size = 8;
using NameField = std::array<char, name_field_size>;

// The name's first 8 bytes, then zero bytes to the end of the field.
NameField make_name_field(std::string_view name);

// 16-bit sum of the bytes from the variable-size field to the body's end.
std::uint16_t text_checksum(std::string_view body, std::uint16_t variable_size);

// Completes the single-variable ".89t" file around `body`, which must be at
// most max_text_body_size bytes long, in the body's own buffer. The view is
// valid as long as `body` is.
std::string_view complete_text_variable_file(const NameField& folder, const NameField& variable,
                                             TextBody& body);

// Writes the complete file to `out`, open in binary mode at the start of an
// empty file, with one call, and tells whether the stream took every byte. The caller still checks
// the stream: it is neither flushed nor closed here.
bool write_text_variable_file(std::FILE* out, const NameField& folder, const NameField& variable,
                              TextBody body);

}  // namespace wexal::ti89
