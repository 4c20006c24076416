#include "ti89/text_variable_file.h"

#include "ti89/byte_order.h"

namespace wexal::ti89 {

namespace {

constexpr std::uint16_t cursor_position = 1;

void put_field(std::string& out, const NameField& field) { out.append(field.data(), field.size()); }

// The text, then zero bytes to `size`.
void put_padded(std::string& out, std::string_view text, std::size_t size) {
  out.append(text);
  out.append(size - text.size(), '\0');
}

}  // namespace

NameField make_name_field(std::string_view name) {
  NameField field{};
  name.substr(0, field.size()).copy(field.data(), field.size());
  return field;
}

std::uint16_t text_checksum(std::string_view body, std::uint16_t variable_size) {
  // Unsigned 16-bit arithmetic wraps exactly as the checksum does.
  auto sum = static_cast<std::uint16_t>((variable_size >> 8U) + (variable_size & 0xFFU) +
                                        (cursor_position >> 8U) + (cursor_position & 0xFFU));
  for (const char byte : body) {
    sum = static_cast<std::uint16_t>(sum + static_cast<unsigned char>(byte));
  }
  return sum;
}

std::string text_variable_file(const NameField& folder, const NameField& variable,
                               std::string_view body) {
  // The cursor and the body; the 16-bit field keeps only the low bits of a
  // longer body's size, which encode_text_body never gives.
  const auto variable_size = static_cast<std::uint16_t>(2 + body.size());
  const auto file_size = static_cast<std::uint32_t>(92 + body.size());

  std::string file;
  file.reserve(file_size);
  // Offset       Field
  file += "**TI89**";                                     // 0x00 signature
  put_word_le(file, 0x0001);                              // 0x08 signature tail
  put_field(file, folder);                                // 0x0A folder name
  put_padded(file, "Created with Wexal", 40);             // 0x12 comment
  put_word_le(file, 1);                                   // 0x3A entry count
  put_long_le(file, 0x52);                                // 0x3C data offset
  put_field(file, variable);                              // 0x40 variable name
  put_byte(file, 0x0B);                                   // 0x48 type: text
  put_byte(file, 0x00);                                   // 0x49 attribute
  put_word_le(file, 0);                                   // 0x4A reserved
  put_long_le(file, file_size);                           // 0x4C file size
  put_word_be(file, 0xA55A);                              // 0x50 header end mark
  put_long_le(file, 0);                                   // 0x52 data section lead
  put_word_be(file, variable_size);                       // 0x56 variable size
  put_word_be(file, cursor_position);                     // 0x58 cursor position
  file += body;                                           // 0x5A text body
  put_word_le(file, text_checksum(body, variable_size));  // end  checksum
  return file;
}

}  // namespace wexal::ti89
