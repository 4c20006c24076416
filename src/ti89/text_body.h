#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wexal::ti89 {

// The 16-bit variable-size field holds the body's length plus the two
// cursor bytes, so no longer body can be stored correctly.
inline constexpr std::size_t max_text_body_size = 0xFFFF - 2;

// Encodes lines as the body of a TI-89 text variable: each line opened by a
// blank (0x20), lines separated by 0x0D, the whole closed by 0x00 0xE0.
//
// `text` holds the lines in order, each but the last followed by a line end,
// LF or CR LF alike: n line ends give n + 1 lines, and "" is one empty line.
// Every other byte, a CR not followed by LF included, belongs to its line and
// passes unchanged.
//
// Gives nothing when the body would be longer than max_text_body_size: the
// calculator would misread its size.
std::optional<std::string> encode_text_body(std::string text);

// Where the bytes of `text` stand in its body, and how long the body is,
// whether or not it fits: what the web page needs to mark changed
// characters in the calculator's lines and to show the size, without
// working out the body's layout itself. An LF stands where its 0x0D does;
// the CR of a CR LF has no place.
struct TextBodyLayout {
  static constexpr std::size_t no_place = static_cast<std::size_t>(-1);
  std::vector<std::size_t> positions;  // one for each byte of the text
  std::size_t size = 0;
};
TextBodyLayout text_body_layout(std::string_view text);

// The lines of a body that ends with 0x00 0xE0, split at each 0x0D, each
// with its mark byte first (a blank, or the calculator's mark of a command
// line or a page break); a line may lack even that.
std::vector<std::string_view> body_lines(std::string_view body);

}  // namespace wexal::ti89
