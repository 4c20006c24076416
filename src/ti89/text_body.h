#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wexal::ti89 {

// The 16-bit variable-size field holds the body's length plus the two
// cursor bytes, so no longer body can be stored correctly.
inline constexpr std::size_t max_text_body_size = 0xFFFF - 2;

// Encodes lines as the body of a TI-89 text variable: each line opened by a
// blank (0x20), lines separated by 0x0D, the whole closed by 0x00 0xE0.
//
// `text` holds the lines in order, each but the last followed by LF (0x0A):
// n line feeds give n + 1 lines, and "" is one empty line. Every byte other
// than LF belongs to a line and passes unchanged.
std::string encode_text_body(std::string_view text);

}  // namespace wexal::ti89
