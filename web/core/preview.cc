/*
 * Turns a converted body into display lines, each split into runs of changed and unchanged codes.
 * changed_in_body makes the flags, one per body byte, that preview_of reads by the same offsets.
 */
#include "preview.h"

namespace wexal::web {

std::vector<bool> changed_in_body(const ti89::EncodedText& text,
                                  const ti89::TextBodyLayout& layout) {
  std::vector<bool> changed(layout.size, false);
  for (const ti89::CharChange& change : text.changes) {
    for (std::size_t i = 0; i < change.to.size(); ++i) {
      changed.at(layout.positions.at(change.offset + i)) = true;
    }
  }
  return changed;
}

std::vector<PreviewLine> preview_of(std::string_view body, const std::vector<bool>& changed) {
  std::vector<PreviewLine> lines;
  for (const std::string_view codes : ti89::body_lines(body)) {
    PreviewLine line;
    if (codes.empty()) {
      line.flag = "has no mark byte";
    } else if (codes.front() != ' ') {
      line.flag = "starts with the mark " + std::string(ti89::shown_code(codes.front())) +
                  " instead of a blank";
    }
    // The line is a view into body, so the distance between the pointers is its offset there.
    const auto start = static_cast<std::size_t>(codes.data() - body.data());
    // Starts past the mark byte, which only the flag reports; an empty line skips the loop.
    for (std::size_t at = start + 1; at < start + codes.size(); ++at) {
      if (line.parts.empty() || line.parts.back().changed != changed[at]) {
        line.parts.push_back({"", changed[at]});
      }
      line.parts.back().text += ti89::shown_code(body[at]);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace wexal::web
