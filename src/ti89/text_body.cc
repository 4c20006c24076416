#include "ti89/text_body.h"

namespace wexal::ti89 {

namespace {
constexpr char line_start = 0x20;
constexpr char line_separator = 0x0D;
constexpr std::string_view body_end{"\x00\xE0", 2};
}  // namespace

std::string encode_text_body(std::string_view text) {
  // Sized for the worst case (every byte a line feed) and trimmed after, so
  // the loop writes through a plain pointer with no capacity checks.
  std::string body(1 + (2 * text.size()) + body_end.size(), '\0');
  char* out = body.data();
  *out++ = line_start;
  for (const char byte : text) {
    if (byte == '\n') {
      *out++ = line_separator;
      *out++ = line_start;
    } else {
      *out++ = byte;
    }
  }
  const auto used = static_cast<std::size_t>(out - body.data());
  body_end.copy(out, body_end.size());
  body.resize(used + body_end.size());
  return body;
}

}  // namespace wexal::ti89
