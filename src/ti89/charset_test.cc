#include "ti89/charset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// libticonv, an independent implementation of the TI character sets.
#define restrict __restrict__
#include <tilp2/ticonv.h>
#undef restrict

namespace wexal::ti89 {
namespace {

using namespace std::string_literals;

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

TEST(CharsetTest, AgreesWithLibticonvOnEveryCode) {
  for (std::size_t code = 0; code < 256; ++code) {
    SCOPED_TRACE("code " + std::to_string(code));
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

TEST(CharsetTest, EncodesEveryCodesTextAsTheCodeAndDecodesItBack) {
  for (std::size_t code = 0; code < 256; ++code) {
    const EncodedText encoded = encode_utf8(charset.at(code));
    EXPECT_EQ(encoded.codes, std::string(1, static_cast<char>(code))) << code;
    EXPECT_TRUE(encoded.changes.empty()) << code;
    EXPECT_EQ(decode_codes(encoded.codes), charset.at(code));
  }
}

struct EncodeCase {
  std::string text;
  std::string codes;
  std::vector<std::string> changed;  // what was changed, in order
};

class EncodeUtf8Test : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeUtf8Test, EncodesAndListsEveryChange) {
  const EncodedText encoded = encode_utf8(GetParam().text);
  EXPECT_EQ(encoded.codes, GetParam().codes);
  std::vector<std::string> changed;
  for (const CharChange& change : encoded.changes) {
    EXPECT_EQ(encoded.codes.at(change.offset), change.to);
    changed.push_back(change.from);
  }
  EXPECT_EQ(changed, GetParam().changed);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EncodeUtf8Test,
    testing::Values(
        EncodeCase{"plain ASCII\n", "plain ASCII\n", {}},
        EncodeCase{"π θ √ ≤ → é", "\x8C \x88 \xA8 \x9C \x16 \xE9", {}},
        EncodeCase{"… − ▶", "\xA0 \xAD \x1A", {}},  // 0x1A stays: it ends only files
        EncodeCase{"x\u0305 + y\u0305 = x", "\x9A + \x9B = x", {}},
        EncodeCase{"\xEF\xBB\xBF"
                   "a",
                   "a",
                   {}},  // a leading byte-order mark is dropped
        EncodeCase{"\u201Cq\u201D \u2018s\u2019 a\u2013b\u2014c\u00A0d",
                   "\"q\" 's' a-b-c d",
                   {"\u201C", "\u201D", "\u2018", "\u2019", "\u2013", "\u2014", "\u00A0"}},
        EncodeCase{"a\U0001F600b\u4E2D", "a?b?", {"\U0001F600", "\u4E2D"}},
        // Bytes that are not UTF-8: a lone continuation, a cut sequence, an
        // overlong form, a surrogate.
        EncodeCase{"\x80 \xE2\x82 \xC0\xAF \xED\xA0\x80",
                   "? ?? ?? ???",
                   {"\\x80", "\\xE2", "\\x82", "\\xC0", "\\xAF", "\\xED", "\\xA0", "\\x80"}}));

TEST(IsUtf8Test, TellsWellFormedText) {
  EXPECT_TRUE(is_utf8(""));
  EXPECT_TRUE(is_utf8("ascii \xC3\xA9 \xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_utf8("caf\xE9"));           // Windows-1252
  EXPECT_FALSE(is_utf8("\xF4\x90\x80\x80"));  // past U+10FFFF
}

}  // namespace
}  // namespace wexal::ti89
