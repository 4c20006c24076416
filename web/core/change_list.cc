/*
 * Groups a text's changes into one entry for each pair of character and replacement. One pass over
 * the changes counts the line feeds before each offset, finds or adds the entry through a map of
 * indexes, then updates its count and lines. A new entry gets its wording from two helpers.
 */
#include "change_list.h"

#include <algorithm>
#include <array>
#include <map>
#include <span>

#include "ti89/hex.h"

namespace wexal::web {

namespace {

struct Named {
  char32_t first, last;
  const char* name;
};

// Characters that would not show, or would show on another's place.
constexpr std::array<Named, 19> names = {{
    {0x0080, 0x009F, "a control character"},
    {0x00A0, 0x00A0, "no-break space"},
    {0x00AD, 0x00AD, "soft hyphen"},
    {0x0300, 0x036F, "a combining mark"},
    {0x1AB0, 0x1AFF, "a combining mark"},
    {0x1DC0, 0x1DFF, "a combining mark"},
    {0x2000, 0x200A, "a space"},
    {0x200B, 0x200B, "zero-width space"},
    {0x200C, 0x200F, "an invisible joiner or direction mark"},
    {0x2028, 0x2028, "line separator"},
    {0x2029, 0x2029, "paragraph separator"},
    {0x202A, 0x202E, "a direction control"},
    {0x202F, 0x202F, "narrow no-break space"},
    {0x205F, 0x205F, "a space"},
    {0x2060, 0x2064, "an invisible operator"},
    {0x20D0, 0x20FF, "a combining mark"},
    {0x3000, 0x3000, "ideographic space"},
    {0xFE00, 0xFE0F, "a variation selector"},
    {0xFEFF, 0xFEFF, "zero-width no-break space"},
}};

std::string shown(const ti89::CharChange& change) {
  // A letter with a combining mark shows as one: the pair is shown as is.
  const bool pair = change.from.size() > 1 && static_cast<unsigned char>(change.from[0]) < 0x80;
  const auto* const named = std::find_if(names.begin(), names.end(), [&](const Named& entry) {
    return change.point >= entry.first && change.point <= entry.last;
  });
  // An empty from marks a byte that is not UTF-8: it stays empty here, even where its value, such
  // as 0x85, falls in a named range.
  return pair || named == names.end() || change.from.empty() ? change.from : named->name;
}

std::string code(const ti89::CharChange& change) {
  std::size_t width = change.from.empty() ? 2 : 4;
  // Widens until all digits fit: 0x1F600 shifted by 16 bits leaves 1, so the width goes from 4 to
  // 5.
  while ((change.point >> (4 * width)) != 0) {
    ++width;
  }
  std::string hex(width, '0');
  put_hex(hex, change.point);
  return change.from.empty() ? "the byte 0x" + hex + ", which is not UTF-8," : "U+" + hex;
}

}  // namespace

std::vector<ChangeEntry> list_changes(const ti89::EncodedText& text) {
  std::vector<ChangeEntry> entries;
  std::map<std::string, std::size_t> by_character;  // from and what it became: its entry
  std::size_t line = 1;
  std::size_t counted = 0;
  for (const ti89::CharChange& change : text.changes) {
    // counted carries over from change to change, so this relies on offsets that never decrease.
    for (; counted < change.offset; ++counted) {
      line += text.codes[counted] == '\n' ? 1 : 0;
    }
    // Bytes that are not UTF-8 all have an empty from; their code keeps 0xE8 and 0xE9 apart.
    const std::string key = (change.from.empty() ? code(change) : change.from) + '\t' + change.to;
    const auto [found, added] = by_character.emplace(key, entries.size());
    if (added) {
      entries.push_back({shown(change), code(change), ti89::decode_codes(change.to), 0, {}});
    }
    // Taken after the push_back, which may move the entries.
    ChangeEntry* const same = &entries[found->second];
    ++same->count;
    if (same->lines.size() < lines_listed && (same->lines.empty() || same->lines.back() != line)) {
      same->lines.push_back(line);
    }
  }
  return entries;
}

}  // namespace wexal::web
