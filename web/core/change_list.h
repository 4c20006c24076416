#pragma once

// The list of what the calculator's character set changed in a text, as
// the page shows it: one entry a character, in the order it first appears.

#include <cstddef>
#include <string>
#include <vector>

#include "ti89/charset.h"

namespace wexal::web {

struct ChangeEntry {
  // The character as shown: itself, or its name where it would be invisible
  // or would join its neighbour ("line separator", "a combining mark").
  std::string shown;
  std::string code;    // "U+201C", or "the byte 0xE9, which is not UTF-8,"
  std::string became;  // what the calculator shows instead, in UTF-8; "" when dropped
  std::size_t count = 0;
  std::vector<std::size_t> lines;  // the first few, counted as the calculator's lines, from 1
};

inline constexpr std::size_t lines_listed = 5;

std::vector<ChangeEntry> list_changes(const ti89::EncodedText& text);

}  // namespace wexal::web
