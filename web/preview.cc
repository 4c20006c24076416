/*
 * Turns an encoded text body into display lines that mark the changed bytes. changed_in_body maps
 * offsets in the encoded text to body positions; preview_of splits the body at carriage returns
 * and joins neighbouring bytes of equal state into parts. The flags must cover the same body, as
 * both index by body position.
 */
#include "preview.h"

namespace wexal::web {

namespace {

namespace ti89 = wexal::ti89;

// A code as the preview shows it: control codes as their pictures (U+2400
// and up), so that nothing the calculator gets is invisible.
std::string shown(unsigned char code) {
  if (code <= 0x0D && code != 0x0B) {
    // Last byte of the UTF-8 form: code 0x0A gives 0x8A, so E2 90 8A, which is U+240A.
    const auto picture = static_cast<char>(0x80 + code);
    return std::string("\xE2\x90") + picture;
  }
  return std::string(ti89::charset.at(code));
}

}  // namespace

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
  const std::size_t end = body.size() - 2;  // before 0x00 0xE0
  // With <=, a carriage return right before the end still yields a last, empty line, flagged as
  // lacking its mark.
  for (std::size_t start = 0; start <= end;) {
    std::size_t stop = body.find('\r', start);
    stop = stop == std::string_view::npos || stop > end ? end : stop;
    PreviewLine line;
    if (start == stop) {
      line.flag = "has no mark byte";
    } else if (body[start] != ' ') {
      line.flag = "starts with the mark " + shown(static_cast<unsigned char>(body[start])) +
                  " instead of a blank";
    }
    for (std::size_t at = start + 1; at < stop; ++at) {
      if (line.parts.empty() || line.parts.back().changed != changed[at]) {
        line.parts.push_back({"", changed[at]});
      }
      line.parts.back().text += shown(static_cast<unsigned char>(body[at]));
    }
    lines.push_back(std::move(line));
    start = stop + 1;
  }
  return lines;
}

}  // namespace wexal::web
