// A body through text_variable_file. The input is an
// 8-byte folder name, an 8-byte variable name, then the text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "ti89/text_body.h"
#include "ti89/text_variable_file.h"

namespace {

namespace ti89 = wexal::ti89;

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

unsigned byte_at(std::string_view file, std::size_t offset) {
  return static_cast<unsigned char>(file[offset]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // NOLINTNEXTLINE(*-reinterpret-cast): libFuzzer hands bytes, the code takes chars
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.size() < 16) {
    return 0;
  }
  const ti89::NameField folder = ti89::make_name_field(input.substr(0, 8));
  const ti89::NameField variable = ti89::make_name_field(input.substr(8, 8));
  input.remove_prefix(16);
  const std::optional<std::string> body = ti89::encode_text_body(std::string(input));
  if (!body) {
    return 0;
  }
  const std::string& expected_body = *body;
  const std::string file = ti89::text_variable_file(folder, variable, expected_body);

  check(file.starts_with("**TI89**"));
  check(file.substr(0x0A, 8) == std::string_view(folder.data(), 8));
  check(file.substr(0x40, 8) == std::string_view(variable.data(), 8));
  // The file-size field is the number of bytes written.
  const std::size_t file_size = byte_at(file, 0x4C) | (byte_at(file, 0x4D) << 8U) |
                                (byte_at(file, 0x4E) << 16U) | (byte_at(file, 0x4F) << 24U);
  check(file_size == file.size());
  check(file.size() == 92 + expected_body.size());
  // The variable size counts the body and the two cursor bytes.
  check(((byte_at(file, 0x56) << 8U) | byte_at(file, 0x57)) == expected_body.size() + 2);
  check(file.substr(0x5A, expected_body.size()) == expected_body);
  // The checksum sums every byte from the variable size to the body's end.
  unsigned sum = 0;
  for (std::size_t offset = 0x56; offset < file.size() - 2; ++offset) {
    sum += byte_at(file, offset);
  }
  check((byte_at(file, file.size() - 2) | (byte_at(file, file.size() - 1) << 8U)) ==
        (sum & 0xFFFFU));
  return 0;
}
