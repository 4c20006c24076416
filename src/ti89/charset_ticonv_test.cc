#include <gtest/gtest.h>

#include <string>

#include "ti89/charset.h"

// libticonv, an independent implementation of the TI character sets.
#define restrict __restrict__
#include <tilp2/ticonv.h>
#undef restrict

namespace wexal::ti89 {
namespace {

std::u32string code_points(std::string_view utf8) {
  std::u32string points;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t point = length == 1 ? lead : lead & (0x7FU >> length);
    for (std::size_t k = 1; k < length; ++k) {
      point = (point << 6U) | (static_cast<unsigned char>(utf8[i + k]) & 0x3FU);
    }
    points += point;
    i += length;
  }
  return points;
}

// libticonv keeps each code's text in one value: a code point, or two
// UTF-16 units, a surrogate pair or a letter and a combining mark.
std::u32string ticonv_text(unsigned long value) {
  const auto high = static_cast<char32_t>(value >> 16U);
  const auto low = static_cast<char32_t>(value & 0xFFFFU);
  if (high == 0) {
    return {low};
  }
  if (high >= 0xD800 && high <= 0xDBFF) {
    return {0x10000 + ((high - 0xD800) << 10U) + (low - 0xDC00)};
  }
  return {high, low};
}

// Encoding each code's text gives the code back (charset_test.cc), so the
// table agrees with libticonv's in both directions.
TEST(CharsetTest, AgreesWithLibticonvOnEveryCode) {
  for (std::size_t code = 0; code < 256; ++code) {
    SCOPED_TRACE("code " + std::to_string(code));
    // NOLINTNEXTLINE(*-constant-array-index): the library's table is a C array
    std::u32string expected = ticonv_text(ti9x_charset[code]);
    // libticonv's pairs for the exponent E and the imaginary i are off by
    // 0x10000: they decode to CJK ideographs.
    if (code == 0x95 || code == 0x97) {
      expected[0] -= 0x10000;
    }
    EXPECT_EQ(code_points(charset.at(code)), expected);
  }
  EXPECT_EQ(charset.at(0x95), "\U0001D5A4");
  EXPECT_EQ(charset.at(0x97), "\U0001D48A");
}

}  // namespace
}  // namespace wexal::ti89
