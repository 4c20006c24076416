/*
 * Splits paths and cuts names by stepping through them with a size function that the caller picks,
 * so separators and cuts fall only on whole characters. The rules for what the calculator takes
 * work on its one-byte codes instead, and the result is decoded to UTF-8 last. Nothing is stored
 * between calls; the views returned point into the caller's text, which must outlive them.
 */
#include "ti89/names.h"

#include <algorithm>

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

bool is_letter(unsigned char code) {
  // ASCII letters, the Greek letters and the accented Latin ones (not × ÷).
  return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') ||
         (code >= 0x80 && code <= 0x94) || (code >= 0xC0 && code != 0xD7 && code != 0xF7);
}

bool is_digit(unsigned char code) { return code >= '0' && code <= '9'; }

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
    // A two-byte character ending in 0x5C arrives here whole, with size 2, so it doesn't count as
    // a backslash.
    if (is_separator(path.substr(at - length, length))) {
      start = at;
    }
  }
  return start;
}

std::string_view base_name(std::string_view path, CharacterSize size) {
  // Without a dot, rfind gives npos and the whole name stays; ".txt" gives an empty name.
  const std::string_view file_name = path.substr(file_name_start(path, size));
  // A dot is never the trail byte of a two-byte character.
  return file_name.substr(0, file_name.rfind('.'));
}

std::string_view cut_name(std::string_view name, CharacterSize size) {
  std::size_t end = 0;
  while (end < name.size()) {
    const std::size_t next = end + size(name.substr(end));
    // With seven ASCII letters and a two-byte é, next is 9, so end stays at 7.
    if (next > ti89::name_field_size) {
      break;
    }
    end = next;
  }
  return name.substr(0, end);
}

bool is_folder_name(std::string_view folder, CharacterSize size) {
  // Even a leading separator moves the start to 1, so 0 means there is none; an empty folder
  // passes.
  return file_name_start(folder, size) == 0;
}

// libc++ 14, the page's library, has no std::ranges algorithms.
bool same_name(std::string_view one, std::string_view other) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return std::equal(one.begin(), one.end(), other.begin(), other.end(),
                    [&](char x, char y) { return lower(x) == lower(y); });
}

bool calculator_accepts(std::string_view codes) {
  return !codes.empty() && is_letter(static_cast<unsigned char>(codes.front())) &&
         std::all_of(codes.begin(), codes.end(), [](char code) {
           const auto byte = static_cast<unsigned char>(code);
           return is_letter(byte) || is_digit(byte) || byte == '_';
         });
}

std::string suggested_name(std::string_view codes, std::string_view fallback) {
  std::string name;
  for (const char code : codes) {
    const auto byte = static_cast<unsigned char>(code);
    if (is_letter(byte) || is_digit(byte)) {
      name += code;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  // An underscore is never added first, so only a digit can be replaced as the opening here.
  if (!name.empty() && !is_letter(static_cast<unsigned char>(name.front()))) {
    name = "x" + name;
  }
  // The cut comes after the x, which counts towards the 8, and before the trim, as it can expose
  // an underscore: "chapter_1" becomes "chapter_", then "chapter".
  name = cut_name(name, single_byte);
  while (!name.empty() && name.back() == '_') {
    name.pop_back();
  }
  return name.empty() ? std::string(fallback) : ti89::decode_codes(name);
}

}  // namespace wexal
