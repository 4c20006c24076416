// A body through write_text_variable_file into memory. The input is an
// 8-byte folder name, an 8-byte variable name, then the text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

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

// Writes the file for `text` as the program does, into memory.
std::string written_file(const ti89::NameField& folder, const ti89::NameField& variable,
                         ti89::TextBody body) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&buffer, &size);
  check(stream != nullptr);
  check(ti89::write_text_variable_file(stream, folder, variable, std::move(body)));
  check(std::fclose(stream) == 0);
  std::string file(buffer, size);
  std::free(buffer);  // NOLINT(cppcoreguidelines-no-malloc): open_memstream's
  return file;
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
  ti89::TextBody body = ti89::encode_text_body(input);
  if (body.size > ti89::max_text_body_size) {
    return 0;
  }
  const std::string expected_body(body.bytes());
  const std::string file = written_file(folder, variable, std::move(body));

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
