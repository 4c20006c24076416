#include "ti89/text_body.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace wexal::ti89 {

namespace {

constexpr char line_start = 0x20;
constexpr char line_separator = 0x0D;
constexpr std::string_view body_end{"\x00\xE0", 2};
static_assert(line_separator == '\r');

constexpr std::uint64_t low_bits = 0x0101010101010101;
constexpr std::uint64_t high_bits = 0x8080808080808080;

// Marks the LF bytes of a word with their high bit. A mark can be false only
// above a true one, so the lowest mark is always the first LF.
constexpr std::uint64_t line_feed_marks(std::uint64_t word) {
  const std::uint64_t zero_at_line_feeds = word ^ (low_bits * '\n');
  return (zero_at_line_feeds - low_bits) & ~zero_at_line_feeds & high_bits;
}

struct Position {
  const char* in;
  char* out;
};

// Copies bytes up to the next LF or the end of the text. Lines are short and
// many, so whole words are copied while they hold no LF, and the copy stops
// in the word that does: a call per line or a test per byte would cost more
// than the bytes themselves. `out` has room for 8 bytes more than are copied.
Position copy_to_line_feed(const char* in, const char* end, char* out) {
  if constexpr (std::endian::native == std::endian::little) {
    while (end - in >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, in, sizeof word);
      std::memcpy(out, &word, sizeof word);
      if (const std::uint64_t marks = line_feed_marks(word); marks != 0) {
        const auto before = static_cast<std::size_t>(std::countr_zero(marks) / 8);
        return {in + before, out + before};
      }
      in += 8;
      out += 8;
    }
  }
  while (in != end && *in != '\n') {
    *out++ = *in++;
  }
  return {in, out};
}

}  // namespace

TextBody encode_text_body(std::string_view text) {
  // Room for the worst case, every byte a line end, and nothing zero-filled
  // first: the text is large, and each byte is written before it is read.
  const std::size_t room = 1 + (2 * text.size()) + body_end.size();
  const std::size_t file_size = file_head_size + room + file_tail_size;
  TextBody body{std::make_unique_for_overwrite<char[]>(file_size)};  // NOLINT(*-avoid-c-arrays)
  char* const start = body.file.get() + file_head_size;
  Position at{text.data(), start};
  const char* const end = text.data() + text.size();
  *at.out++ = line_start;
  while ((at = copy_to_line_feed(at.in, end, at.out)).in != end) {
    // The CR of a CR LF already stands in the body as the separator, 0x0D.
    if (at.in == text.data() || at.in[-1] != '\r') {
      *at.out++ = line_separator;
    }
    *at.out++ = line_start;
    ++at.in;
  }
  at.out += body_end.copy(at.out, body_end.size());
  body.size = static_cast<std::size_t>(at.out - start);
  return body;
}

}  // namespace wexal::ti89
