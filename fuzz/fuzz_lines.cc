// Bytes as an input file, through the line reader and encode_text_body.
// Checks what must hold of every body, against lines split here
// independently of the encoder.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/text_reader.h"
#include "ti89/text_body.h"

namespace {

using wexal::ReadStatus;
namespace ti89 = wexal::ti89;

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

// The text's lines, cut at each LF, with the CR of a CR LF dropped.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (;;) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    if (end == std::string_view::npos) {
      return lines;
    }
    text.remove_prefix(end + 1);
  }
}

std::string join(const std::vector<std::string_view>& lines, std::string_view separator) {
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    joined.append(i == 0 ? "" : separator).append(lines[i]);
  }
  return joined;
}

wexal::TextRead read_bytes(std::string_view bytes, std::size_t max_size) {
  const int file = memfd_create("input", 0);
  check(file >= 0);
  check(write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  check(lseek(file, 0, SEEK_SET) == 0);
  wexal::TextRead read = wexal::read_text(file, max_size);
  close(file);
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // NOLINTNEXTLINE(*-reinterpret-cast): libFuzzer hands bytes, the code takes chars
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Nothing after the first 0x1A counts, for the text or for its limit.
  const std::string_view expected_text = input.substr(0, input.find('\x1A'));
  const std::size_t half = input.size() / 2;
  check((read_bytes(input, half).status == ReadStatus::too_long) == (expected_text.size() > half));
  const wexal::TextRead read = read_bytes(input, input.size());
  check(read.status == ReadStatus::complete);
  const std::string_view text = read.text;
  check(text == expected_text);

  const std::vector<std::string_view> lines = split_lines(text);
  std::size_t line_bytes = 0;
  for (const std::string_view line : lines) {
    line_bytes += line.size();
  }
  // The body fits exactly when its length, 2n + 1 + L, does.
  const std::optional<std::string> body = ti89::encode_text_body(read.text);
  const std::size_t length = (2 * lines.size()) + 1 + line_bytes;
  check(body.has_value() == (length <= ti89::max_text_body_size));
  if (!body) {
    return 0;
  }
  const std::string_view bytes = *body;
  check(bytes.size() == length);
  check(bytes.starts_with(' ') && bytes.ends_with(std::string_view("\x00\xE0", 2)));
  // Split back at 0x0D 0x20, the body gives the lines.
  check(bytes.substr(1, bytes.size() - 3) == join(lines, "\r "));

  // CR LF and LF line ends give the same body. A line that ends in CR keeps
  // it only before CR LF: before a bare LF it would make a CR LF itself.
  check(ti89::encode_text_body(join(lines, "\r\n")) == bytes);
  bool cr_at_a_line_end = false;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    cr_at_a_line_end = cr_at_a_line_end || lines[i].ends_with('\r');
  }
  if (!cr_at_a_line_end) {
    check(ti89::encode_text_body(join(lines, "\n")) == bytes);
  }
  return 0;
}
