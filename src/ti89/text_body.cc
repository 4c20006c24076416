#include "ti89/text_body.h"

#include <algorithm>

namespace wexal::ti89 {

std::optional<std::string> encode_text_body(std::string_view text) {
  // Room for the whole body at once: each LF adds a byte (0x0D and the
  // blank), the ends three. A run touches no more memory than it must.
  std::string body;
  body.reserve(text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
               3);
  body += ' ';
  for (;;) {
    const std::size_t line_feed = text.find('\n');
    std::string_view line = text.substr(0, line_feed);
    if (line_feed == std::string_view::npos) {
      body += line;
      break;
    }
    // A CR directly before an LF is part of the line end, not of the line.
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    body += line;
    body += "\r ";
    text.remove_prefix(line_feed + 1);
  }
  body += std::string_view("\x00\xE0", 2);
  if (body.size() > max_text_body_size) {
    return std::nullopt;
  }
  return body;
}

TextBodyLayout text_body_layout(std::string_view text) {
  TextBodyLayout layout;
  layout.positions.reserve(text.size());
  std::size_t at = 1;  // after the blank that opens the first line
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\r\n") == 0) {
      layout.positions.push_back(TextBodyLayout::no_place);
      continue;
    }
    layout.positions.push_back(at);
    at += text[i] == '\n' ? 2 : 1;  // 0x0D and the next line's blank
  }
  layout.size = at + 2;  // 0x00 0xE0
  return layout;
}

std::vector<std::string_view> body_lines(std::string_view body) {
  body.remove_suffix(std::min<std::size_t>(2, body.size()));  // 0x00 0xE0
  std::vector<std::string_view> lines;
  for (;;) {
    const std::size_t end = body.find('\r');
    lines.push_back(body.substr(0, end));
    if (end == std::string_view::npos) {
      return lines;
    }
    body.remove_prefix(end + 1);
  }
}

}  // namespace wexal::ti89
