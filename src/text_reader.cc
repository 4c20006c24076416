#include "text_reader.h"

#include <cerrno>
#include <string_view>

namespace wexal {

namespace {

constexpr char ctrl_z = 0x1A;

// Drops each CR that stands directly before an LF.
void fold_crlf(std::string& text) {
  std::size_t out = text.find("\r\n");
  if (out == std::string::npos) {
    return;
  }
  for (std::size_t in = out + 1; in < text.size(); ++in) {
    if (text[in] != '\r' || in + 1 == text.size() || text[in + 1] != '\n') {
      text[out++] = text[in];
    }
  }
  text.resize(out);
}

}  // namespace

TextRead read_text(std::FILE* in, std::size_t max_size) {
  // One byte more than allowed tells a too-long input from one that fits.
  std::string text(max_size + 1, '\0');
  errno = 0;
  text.resize(std::fread(text.data(), 1, text.size(), in));
  if (std::ferror(in) != 0) {
    return {errno == EISDIR ? ReadStatus::is_directory : ReadStatus::failed, {}};
  }
  if (const std::size_t end = text.find(ctrl_z); end != std::string::npos) {
    text.resize(end);
  }
  if (text.size() > max_size) {
    return {ReadStatus::too_long, {}};
  }
  fold_crlf(text);
  return {ReadStatus::complete, std::move(text)};
}

}  // namespace wexal
