#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wexal::ti89 {

// Folder and variable names are stored in 8-byte fields, zero-filled; a name
// of 8 bytes fills its field with no zero byte.
inline constexpr std::size_t name_field_size = 8;
using NameField = std::array<char, name_field_size>;

// The name's first 8 bytes, then zero bytes to the end of the field.
NameField make_name_field(std::string_view name);

// 16-bit sum of the bytes from the variable-size field to the body's end.
std::uint16_t text_checksum(std::string_view body, std::uint16_t variable_size);

// The whole single-variable ".89t" file holding `body`, a text body from
// encode_text_body, as folder/variable.
std::string text_variable_file(const NameField& folder, const NameField& variable,
                               std::string_view body);

}  // namespace wexal::ti89
