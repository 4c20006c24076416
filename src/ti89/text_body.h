#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace wexal::ti89 {

// The 16-bit variable-size field holds the body's length plus the two
// cursor bytes, so no longer body can be stored correctly.
inline constexpr std::size_t max_text_body_size = 0xFFFF - 2;

// Bytes of the file in front of the body and behind it.
inline constexpr std::size_t file_head_size = 0x5A;
inline constexpr std::size_t file_tail_size = 2;

// The encoded body, held where it will stand in its file: the buffer has
// room for the file's head and tail around it, so that the file is finished
// in place and written with one call, and the text is gone over once.
struct TextBody {
  std::unique_ptr<char[]> file;  // NOLINT(*-avoid-c-arrays): not zero-filled first
  std::size_t size = 0;

  [[nodiscard]] std::string_view bytes() const { return {file.get() + file_head_size, size}; }
};

// Encodes lines as the body of a TI-89 text variable: each line opened by a
// blank (0x20), lines separated by 0x0D, the whole closed by 0x00 0xE0.
//
// `text` holds the lines in order, each but the last followed by a line end,
// LF or CR LF alike: n line ends give n + 1 lines, and "" is one empty line.
// Every other byte, a CR not followed by LF included, belongs to its line and
// passes unchanged.
TextBody encode_text_body(std::string_view text);

}  // namespace wexal::ti89
