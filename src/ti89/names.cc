#include "ti89/names.h"

#include "ti89/charset.h"
#include "ti89/text_variable_file.h"

namespace wexal {

namespace {

// Called only on valid UTF-8; an empty rest still moves on by one.
std::size_t utf8_character(std::string_view text) {
  const std::size_t length = ti89::utf8_length(text);
  return length == 0 ? 1 : length;
}

bool is_separator(std::string_view character) {
  return character.size() == 1 && path_separators.find(character[0]) != std::string_view::npos;
}

}  // namespace

std::size_t single_byte(std::string_view /*text*/) { return 1; }

CharacterSize utf8_or_bytes(std::string_view name) {
  return ti89::is_utf8(name) ? utf8_character : single_byte;
}

std::size_t file_name_start(std::string_view path, CharacterSize size) {
  std::size_t start = 0;
  for (std::size_t at = 0; at < path.size();) {
    const std::size_t length = size(path.substr(at));
    at += length;
    if (is_separator(path.substr(at - length, length))) {
      start = at;
    }
  }
  return start;
}

std::string_view base_name(std::string_view path, CharacterSize size) {
  const std::string_view file_name = path.substr(file_name_start(path, size));
  // A dot is never the trail byte of a two-byte character.
  return file_name.substr(0, file_name.rfind('.'));
}

std::string_view cut_name(std::string_view name, CharacterSize size) {
  std::size_t end = 0;
  while (end < name.size()) {
    const std::size_t next = end + size(name.substr(end));
    if (next > ti89::name_field_size) {
      break;
    }
    end = next;
  }
  return name.substr(0, end);
}

bool is_folder_name(std::string_view folder, CharacterSize size) {
  return file_name_start(folder, size) == 0;
}

}  // namespace wexal
