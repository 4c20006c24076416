#include "ti89/text_body.h"

namespace wexal::ti89 {

std::optional<std::string> encode_text_body(std::string_view text) {
  std::string body = " ";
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

}  // namespace wexal::ti89
