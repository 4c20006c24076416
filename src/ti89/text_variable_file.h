#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ti89/models.h"

namespace wexal::ti89 {

// Folder and variable names are stored in 8-byte fields, zero-filled; a name
// of 8 bytes fills its field with no zero byte.
inline constexpr std::size_t name_field_size = 8;
using NameField = std::array<char, name_field_size>;

// The name's first 8 bytes, then zero bytes to the end of the field.
NameField make_name_field(std::string_view name);

// The name a field holds: its bytes up to the first zero byte.
std::string_view name_in(const NameField& field);

// Where the calculator's cursor stands in a new text: the start.
inline constexpr std::uint16_t new_cursor = 1;

// A variable as its file holds it. For a text, `data` is the size word, the
// cursor word and the body (text_data).
struct Variable {
  NameField folder{};
  NameField name{};
  std::uint8_t type = text_type;
  std::uint8_t attribute = 0;
  std::string_view data;
};

// The data of a text variable: its size and cursor words, then the body.
std::string text_data(std::string_view body, std::uint16_t cursor = new_cursor);

// 16-bit sum of the bytes of a variable's data, as its file ends with.
std::uint16_t data_checksum(std::string_view data);

// 16-bit sum of the bytes from the variable-size field to the body's end.
std::uint16_t text_checksum(std::string_view body, std::uint16_t variable_size);

// The single-variable file of `variable`, for `model`.
std::string variable_file(Model model, const Variable& variable);

// The whole single-variable ".89t" file holding `body`, a text body from
// encode_text_body, as folder/variable.
std::string text_variable_file(const NameField& folder, const NameField& variable,
                               std::string body);

// What single-variable and group files start and end with, shared by
// their writers: the header up to the entry count, and a variable's data
// with its lead and checksum.
void put_file_start(std::string& out, Model model, const NameField& folder, std::uint16_t entries);
void put_variable_data(std::string& out, std::string_view data);
void put_entry(std::string& out, std::uint32_t offset, const NameField& name, std::uint8_t type,
               std::uint8_t attribute, std::uint16_t word);

// Bytes that every file has: the header before the entries, an entry, and
// what a variable's data adds (its lead and its checksum).
inline constexpr std::size_t file_start_size = 0x3C;
inline constexpr std::size_t entry_size = 16;
inline constexpr std::size_t variable_frame_size = 6;

// Where the first variable's data starts in a file of `entries` entries:
// after the header, the entries, the file size and the mark A5 5A.
constexpr std::size_t data_start(std::size_t entries) {
  return file_start_size + entry_size * entries + 6;
}

}  // namespace wexal::ti89
