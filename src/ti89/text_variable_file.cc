#include "ti89/text_variable_file.h"

#include <cassert>

#include "ti89/byte_order.h"
#include "ti89/text_body.h"

namespace wexal::ti89 {

namespace {

constexpr std::string_view comment = "Created with Wexal";
constexpr std::size_t comment_field_size = 40;
constexpr std::uint8_t text_type = 0x0B;
constexpr std::uint32_t data_offset = 0x52;
constexpr std::uint16_t cursor_position = 1;
constexpr std::size_t body_offset = 0x5A;
constexpr std::size_t checksum_size = 2;
constexpr std::size_t cursor_size = 2;
// The data section: a 4-byte lead, the variable size, the cursor, the body.
static_assert(body_offset == data_offset + 4 + 2 + cursor_size);

void put_field(std::string& out, const NameField& field) {
  put_bytes(out, {field.data(), field.size()});
}

void put_padded(std::string& out, std::string_view text, std::size_t size) {
  put_bytes(out, text);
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

std::string text_variable_file_image(const NameField& folder, const NameField& variable,
                                     std::string_view body) {
  assert(body.size() <= max_text_body_size);
  const auto variable_size = static_cast<std::uint16_t>(cursor_size + body.size());
  const auto file_size = static_cast<std::uint32_t>(body_offset + body.size() + checksum_size);

  std::string image;
  image.reserve(file_size);
  // Offset  Field
  put_bytes(image, "**TI89**");                            // 0x00 signature
  put_word_le(image, 0x0001);                              // 0x08 signature tail
  put_field(image, folder);                                // 0x0A folder name
  put_padded(image, comment, comment_field_size);          // 0x12 comment
  put_word_le(image, 1);                                   // 0x3A entry count
  put_long_le(image, data_offset);                         // 0x3C data offset
  put_field(image, variable);                              // 0x40 variable name
  put_byte(image, text_type);                              // 0x48 type
  put_byte(image, 0x00);                                   // 0x49 attribute
  put_word_le(image, 0);                                   // 0x4A reserved
  put_long_le(image, file_size);                           // 0x4C file size
  put_bytes(image, "\xA5\x5A");                            // 0x50 header end mark
  put_long_le(image, 0);                                   // 0x52 data section lead
  put_word_be(image, variable_size);                       // 0x56 variable size
  put_word_be(image, cursor_position);                     // 0x58 cursor position
  put_bytes(image, body);                                  // 0x5A text body
  put_word_le(image, text_checksum(body, variable_size));  // end: checksum
  assert(image.size() == file_size);
  return image;
}

void write_text_variable_file(std::FILE* out, const NameField& folder, const NameField& variable,
                              std::string_view body) {
  const std::string image = text_variable_file_image(folder, variable, body);
  static_cast<void>(std::fwrite(image.data(), 1, image.size(), out));
}

}  // namespace wexal::ti89
