#include "ti89/text_body.h"

#include <algorithm>

namespace wexal::ti89 {

namespace {

// Each LF adds a byte to the text (0x0D and the next line's blank), a
// CR LF nothing; the blank before the first line and the end add three.
std::size_t body_size(std::string_view text) {
  std::size_t size = text.size() + 3;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos;
       at = text.find('\n', at + 1)) {
    size += at == 0 || text[at - 1] != '\r' ? 1 : 0;
  }
  return size;
}

}  // namespace

std::optional<std::string> encode_text_body(std::string text) {
  const std::size_t size = body_size(text);
  if (size > max_text_body_size) {
    return std::nullopt;
  }
  // The body is written over the text, in its memory: the text moves to the
  // end of the body's room, and the body, written from the start, never
  // reaches the text still to be read. A run touches no more memory than it
  // must.
  const std::size_t length = text.size();
  text.resize(size);
  char* const bytes = text.data();
  std::copy_backward(bytes, bytes + length, bytes + size);
  std::string_view rest(bytes + size - length, length);
  char* to = bytes;
  *to++ = ' ';
  for (;;) {
    const std::size_t line_feed = rest.find('\n');
    std::string_view line = rest.substr(0, line_feed);
    if (line_feed == std::string_view::npos) {
      to = std::copy(line.begin(), line.end(), to);
      break;
    }
    // A CR directly before an LF is part of the line end, not of the line.
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    to = std::copy(line.begin(), line.end(), to);
    *to++ = '\r';
    *to++ = ' ';
    rest.remove_prefix(line_feed + 1);
  }
  *to++ = '\x00';
  *to = '\xE0';
  return text;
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
