#include "split_note.h"

#include <algorithm>

#include "ti89/text_body.h"

namespace wexal::web {

namespace {

// A body holds one byte more than its lines' costs: the end's two bytes
// less the last line's missing line end.
constexpr std::size_t room = ti89::max_text_body_size - 1;

// What a line adds to a body at most: its blank, its codes and its line
// end.
std::size_t cost(std::string_view line, const ti89::CompatibilityForms& forms) {
  return ti89::encode_utf8(line, forms).codes.size() + 2;
}

bool starts_character(std::string_view text, std::size_t at) {
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0U) != 0x80;
}

// How much of `line` fits by itself, cut between characters; at least its
// first character, which always fits.
std::size_t fitting_start(std::string_view line, const ti89::CompatibilityForms& forms) {
  std::size_t fits = 0;
  std::size_t over = line.size();
  while (over - fits > 1) {
    std::size_t middle = fits + (over - fits) / 2;
    while (middle > fits && !starts_character(line, middle)) {
      --middle;
    }
    if (middle == fits) {
      break;
    }
    (cost(line.substr(0, middle), forms) <= room ? fits : over) = middle;
  }
  if (fits == 0) {
    fits = 1;
    while (!starts_character(line, fits)) {
      ++fits;
    }
  }
  return fits;
}

}  // namespace

std::vector<std::string> split_text(std::string_view text, const ti89::CompatibilityForms& forms) {
  std::vector<std::string> parts;
  std::string part;
  std::size_t used = 0;
  bool open = false;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    // A CR LF is one line end: a part that kept its CR would end in a line
    // end with no line after it.
    if (end < text.size() && line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    start = end + 1;
    const std::size_t line_cost = cost(line, forms);
    if (open && used + line_cost <= room) {
      part.append("\n").append(line);
      used += line_cost;
      continue;
    }
    if (open) {
      parts.push_back(std::move(part));
    }
    std::size_t rest_cost = line_cost;
    while (rest_cost > room) {
      const std::size_t cut = fitting_start(line, forms);
      parts.emplace_back(line.substr(0, cut));
      line.remove_prefix(cut);
      rest_cost = cost(line, forms);
    }
    part = std::string(line);
    used = rest_cost;
    open = true;
  }
  parts.push_back(std::move(part));
  return parts;
}

}  // namespace wexal::web
