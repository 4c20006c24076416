#include "ti89/text_variable_file.h"

#include <algorithm>

#include "ti89/byte_order.h"

namespace wexal::ti89 {

namespace {

void put_field(std::string& out, const NameField& field) { out.append(field.data(), field.size()); }

// The words that open a text's data. The 16-bit size keeps only the low
// bits of a longer body's size, which encode_text_body never gives.
void put_text_words(std::string& out, std::size_t body_size, std::uint16_t cursor) {
  put_word_be(out, static_cast<std::uint16_t>(2 + body_size));  // size: cursor and body
  put_word_be(out, cursor);                                     // cursor position
}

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

std::string_view name_in(const NameField& field) {
  return {field.data(),
          static_cast<std::size_t>(std::find(field.begin(), field.end(), '\0') - field.begin())};
}

std::uint16_t data_checksum(std::string_view data) {
  // Unsigned 16-bit arithmetic wraps exactly as the checksum does.
  std::uint16_t sum = 0;
  for (const char byte : data) {
    sum = static_cast<std::uint16_t>(sum + static_cast<unsigned char>(byte));
  }
  return sum;
}

std::string text_data(std::string_view body, std::uint16_t cursor) {
  std::string data;
  data.reserve(4 + body.size());
  put_text_words(data, body.size(), cursor);
  data += body;
  return data;
}

std::uint16_t text_checksum(std::string_view body, std::uint16_t variable_size) {
  // The size and cursor words' bytes, then the body's.
  return static_cast<std::uint16_t>((variable_size >> 8U) + (variable_size & 0xFFU) +
                                    (new_cursor >> 8U) + (new_cursor & 0xFFU) +
                                    data_checksum(body));
}

void put_file_start(std::string& out, Model model, const NameField& folder, std::uint16_t entries) {
  // Offset       Field
  out += model_info(model).signature;         // 0x00 signature
  put_word_le(out, 0x0001);                   // 0x08 signature tail
  put_field(out, folder);                     // 0x0A folder name
  put_padded(out, "Created with Wexal", 40);  // 0x12 comment
  put_word_le(out, entries);                  // 0x3A entry count
}

void put_entry(std::string& out, std::uint32_t offset, const NameField& name, std::uint8_t type,
               std::uint8_t attribute, std::uint16_t word) {
  put_long_le(out, offset);  // +0 where the variable's data starts
  put_field(out, name);      // +4 name
  put_byte(out, type);       // +12 type
  put_byte(out, attribute);  // +13 attribute
  put_word_le(out, word);    // +14 reserved; a folder's count of variables
}

void put_variable_data(std::string& out, std::string_view data) {
  put_long_le(out, 0);                    // lead
  out += data;                            // from the size field on
  put_word_le(out, data_checksum(data));  // checksum
}

namespace {

constexpr auto data_offset = static_cast<std::uint32_t>(data_start(1));  // 0x52

// The size of a single-variable file whose variable has `data_size` bytes.
std::size_t single_file_size(std::size_t data_size) {
  return data_offset + data_size + variable_frame_size;
}

// A single-variable file's header, for a variable of `data_size` bytes.
void put_single_header(std::string& file, Model model, const Variable& variable,
                       std::size_t data_size) {
  const auto file_size = static_cast<std::uint32_t>(single_file_size(data_size));
  // Offset       Field
  put_file_start(file, model, variable.folder, 1);  // 0x00 header, one entry
  put_entry(file, data_offset, variable.name, variable.type, variable.attribute,
            0);                  // 0x3C the entry
  put_long_le(file, file_size);  // 0x4C file size
  put_word_be(file, 0xA55A);     // 0x50 header end mark
}

}  // namespace

std::string variable_file(Model model, const Variable& variable) {
  std::string file;
  file.reserve(single_file_size(variable.data.size()));
  put_single_header(file, model, variable, variable.data.size());
  put_variable_data(file, variable.data);  // 0x52 lead, data, checksum
  return file;
}

std::string text_variable_file(const NameField& folder, const NameField& variable,
                               std::string body) {
  // As variable_file with text_data(body), built around the body in its own
  // memory: a run touches no more memory than it must.
  const auto variable_size = static_cast<std::uint16_t>(2 + body.size());
  const std::uint16_t checksum = text_checksum(body, variable_size);
  std::string head;
  put_single_header(head, Model::ti89, {folder, variable, text_type, 0, {}}, 4 + body.size());
  put_long_le(head, 0);                           // 0x52 data section lead
  put_text_words(head, body.size(), new_cursor);  // 0x56 variable size, cursor
  body.insert(0, head);                           // 0x5A text body
  put_word_le(body, checksum);                    // end  checksum
  return body;
}

}  // namespace wexal::ti89
