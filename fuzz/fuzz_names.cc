// A path and a folder name through derive_names. The input is the path, a
// zero byte, then the folder name.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/derive_names.h"

namespace {

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

bool is_separator(char byte) { return byte == '/' || byte == '\\' || byte == ':'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // NOLINTNEXTLINE(*-reinterpret-cast): libFuzzer hands bytes, the code takes chars
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string path(input.substr(0, split));
  const std::string folder(split == std::string_view::npos ? "main" : input.substr(split + 1));

  const std::string path_before = path;  // NOLINT(performance-unnecessary-copy-initialization)
  const wexal::CharacterSize characters = wexal::utf8_or_bytes(path);
  const wexal::DerivedNames names = wexal::derive_names(path, folder, characters);
  check(path == path_before);

  // The directory part ends after the last separator, if any.
  std::size_t file_name_start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (is_separator(path[i])) {
      file_name_start = i + 1;
    }
  }
  const std::string_view file_name = std::string_view(path).substr(file_name_start);
  const std::string& variable = names.variable_name;
  check(variable.size() <= 8);
  for (const char byte : variable) {
    check(!is_separator(byte));
  }
  check(file_name.starts_with(variable));
  // The variable is the file name cut at its last dot, then to the whole
  // characters that fit in 8 bytes: bytes, or UTF-8 sequences when the path
  // is UTF-8 (in which no byte of a sequence is a separator or a dot).
  const std::size_t last_dot = file_name.rfind('.');
  const std::string_view base = file_name.substr(0, last_dot);
  check(base.starts_with(variable));
  check(variable.size() == base.size() ||
        variable.size() + characters(base.substr(variable.size())) > 8);
  check(characters != wexal::single_byte || variable == base.substr(0, 8));

  check(names.output_path == path.substr(0, file_name_start) + folder + "." + variable + ".89t");
  return 0;
}
