#include "ti89/text_variable_file.h"

#include <algorithm>
#include <cassert>

#include "ti89/byte_order.h"

namespace wexal::ti89 {

namespace {

constexpr std::string_view comment = "Created with Wexal";
constexpr std::size_t comment_field_size = 40;
constexpr std::uint8_t text_type = 0x0B;
constexpr std::uint32_t data_offset = 0x52;
constexpr std::uint16_t cursor_position = 1;
constexpr std::size_t cursor_size = 2;
// The data section: a 4-byte lead, the variable size, the cursor, the body.
static_assert(file_head_size == data_offset + 4 + 2 + cursor_size);

char* put_field(char* out, const NameField& field) {
  return put_bytes(out, {field.data(), field.size()});
}

char* put_padded(char* out, std::string_view text, std::size_t size) {
  return std::fill_n(put_bytes(out, text), size - text.size(), '\0');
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

std::string_view complete_text_variable_file(const NameField& folder, const NameField& variable,
                                             TextBody& body) {
  assert(body.size <= max_text_body_size);
  const auto variable_size = static_cast<std::uint16_t>(cursor_size + body.size);
  const auto file_size = static_cast<std::uint32_t>(file_head_size + body.size + file_tail_size);
  const std::uint16_t checksum = text_checksum(body.bytes(), variable_size);

  char* const file = body.file.get();
  char* out = file;
  // Offset        Field
  out = put_bytes(out, "**TI89**");                    // 0x00 signature
  out = put_word_le(out, 0x0001);                      // 0x08 signature tail
  out = put_field(out, folder);                        // 0x0A folder name
  out = put_padded(out, comment, comment_field_size);  // 0x12 comment
  out = put_word_le(out, 1);                           // 0x3A entry count
  out = put_long_le(out, data_offset);                 // 0x3C data offset
  out = put_field(out, variable);                      // 0x40 variable name
  out = put_byte(out, text_type);                      // 0x48 type
  out = put_byte(out, 0x00);                           // 0x49 attribute
  out = put_word_le(out, 0);                           // 0x4A reserved
  out = put_long_le(out, file_size);                   // 0x4C file size
  out = put_bytes(out, "\xA5\x5A");                    // 0x50 header end mark
  out = put_long_le(out, 0);                           // 0x52 data section lead
  out = put_word_be(out, variable_size);               // 0x56 variable size
  out = put_word_be(out, cursor_position);             // 0x58 cursor position
  out += body.size;                                    // 0x5A text body, in place
  out = put_word_le(out, checksum);                    // end  checksum
  // Holds only if the head is exactly file_head_size bytes long, too.
  assert(out == file + file_size);
  return {file, static_cast<std::size_t>(out - file)};
}

bool write_text_variable_file(std::FILE* out, const NameField& folder, const NameField& variable,
                              TextBody body) {
  const std::string_view file = complete_text_variable_file(folder, variable, body);
  return std::fwrite(file.data(), 1, file.size(), out) == file.size();
}

}  // namespace wexal::ti89
