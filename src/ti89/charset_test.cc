#include "ti89/charset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace wexal::ti89 {
namespace {

using namespace std::string_literals;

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
  std::vector<std::string> changed;  // what was changed, in order; "" for a byte
};

class EncodeUtf8Test : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeUtf8Test, EncodesAndListsEveryChange) {
  const EncodedText encoded = encode_utf8(GetParam().text);
  EXPECT_EQ(encoded.codes, GetParam().codes);
  std::vector<std::string> changed;
  for (const CharChange& change : encoded.changes) {
    EXPECT_EQ(encoded.codes.substr(change.offset, change.to.size()), change.to);
    if (change.from.empty()) {
      EXPECT_GE(change.point, 0x80U);  // the byte
      EXPECT_LE(change.point, 0xFFU);
    }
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
                   "\"q\" 's' a-b--c d",
                   {"\u201C", "\u201D", "\u2018", "\u2019", "\u2013", "\u2014", "\u00A0"}},
        EncodeCase{"a\U0001F600b\u4E2D", "a?b?", {"\U0001F600", "\u4E2D"}},
        // Look-alikes the calculator has under another code point.
        EncodeCase{"\u03BC\u2206\u2211\u220F\u2022\u22C5\u2219 x\u0304 y\u0304\u0233 1\u20442",
                   "\xB5\x84\x8E\x8B\xB7\xB7\xB7 \x9A \x9B\x9B 1/2",
                   {"\u03BC", "\u2206", "\u2211", "\u220F", "\u2022", "\u22C5", "\u2219", "x\u0304",
                    "y\u0304", "\u0233", "\u2044"}},
        // Bytes that are not UTF-8: a lone continuation, a cut sequence, an
        // overlong form, a surrogate.
        EncodeCase{"\x80 \xE2\x82 \xC0\xAF \xED\xA0\x80",
                   "? ?? ?? ???",
                   {"", "", "", "", "", "", "", ""}}));

TEST(EncodeUtf8Test, UsesACompatibilityFormWhoseCharactersAllHaveCodes) {
  // As the page's script finds them (NFKC): ﬁ, a subscript two, one half
  // (with a fraction slash, a look-alike of /), and € (no form: its plain
  // one).
  const CompatibilityForms forms = {
      {"\uFB01", "fi"}, {"\u2082", "2"}, {"\u00BD", "1\u20442"}, {"\u3392", "MHz"}};
  const EncodedText encoded = encode_utf8("\uFB01t H\u2082O \u00BD \u20AC", forms);
  EXPECT_EQ(encoded.codes, "fit H2O 1/2 EUR");
  ASSERT_EQ(encoded.changes.size(), 4U);
  EXPECT_EQ(encoded.changes[0].to, "fi");
  EXPECT_EQ(encoded.changes[2].offset, 8U);
  EXPECT_EQ(encoded.changes[2].to, "1/2");
  EXPECT_EQ(encoded.changes[3].to, "EUR");
  // A form with a character that has no code does not help.
  EXPECT_EQ(encode_utf8("\u00A8", {{"\u00A8", " \u0308"}}).codes, "?");
}

TEST(EncodeUtf8Test, WritesWhatTheCalculatorLacksInItsClosestPlainForm) {
  // Letters stripped of their marks, the usual spellings; what has no plain
  // form stays '?'.
  const EncodedText encoded = encode_utf8(
      "łőčşğİıđřůą "
      "œŒŸ € Ж");
  EXPECT_EQ(encoded.codes, "locsgIidrua oeOEY EUR ?");
  ASSERT_EQ(encoded.changes.size(), 16U);
  EXPECT_EQ(encoded.changes[11].from, "œ");
  EXPECT_EQ(encoded.changes[11].to, "oe");
  EXPECT_EQ(encoded.changes[12].offset, 14U);
  // Greek with a tonos becomes the calculator's own Greek letter.
  EXPECT_EQ(encode_utf8("άέ").codes, "\x80\x86");
}

TEST(EncodeUtf8Test, EncodesALetterWithCombiningMarksAsWhatTheyComposeInto) {
  // A Mac's file (NFD), with the compositions the page's script finds
  // (NFC): the same codes and changes as the composed text. x with an
  // overline is a code of its own.
  const CompatibilityForms forms = {
      {"e\u0301", "\u00E9"}, {"o\u030B", "\u0151"}, {"O\u0308\u0304", "\u022A"}};
  const EncodedText decomposed = encode_utf8("e\u0301te o\u030B x\u0305 O\u0308\u0304", forms);
  const EncodedText composed = encode_utf8("\u00E9te \u0151 x\u0305 \u022A", forms);
  EXPECT_EQ(decomposed.codes, composed.codes);
  EXPECT_EQ(decomposed.codes, "\xE9te o \x9A O");
  ASSERT_EQ(decomposed.changes.size(), composed.changes.size());
  for (std::size_t i = 0; i < composed.changes.size(); ++i) {
    EXPECT_EQ(decomposed.changes[i].offset, composed.changes[i].offset);
    EXPECT_EQ(decomposed.changes[i].from, composed.changes[i].from);
    EXPECT_EQ(decomposed.changes[i].to, composed.changes[i].to);
  }
}

TEST(EncodeUtf8Test, DropsWhatShowsNothingAndListsIt) {
  // A soft hyphen from a word processor, zero-width spaces and joiners from
  // web pages, the word joiner, a byte-order mark inside the text, the
  // Mongolian vowel separator.
  const std::vector<std::string> invisible = {"­", "​", "‌", "‍", "⁠", "﻿", "᠎"};
  std::string text = "a";
  for (const std::string& character : invisible) {
    text += character + "b";
  }
  const EncodedText encoded = encode_utf8(text);
  EXPECT_EQ(encoded.codes, "abbbbbbb");
  ASSERT_EQ(encoded.changes.size(), invisible.size());
  for (std::size_t i = 0; i < invisible.size(); ++i) {
    EXPECT_EQ(encoded.changes[i].from, invisible[i]);
    EXPECT_EQ(encoded.changes[i].to, "");
    EXPECT_EQ(encoded.changes[i].offset, i + 1);
  }
}

TEST(IsUtf8Test, TellsWellFormedText) {
  // The edges of each form, well-formed.
  for (const char* good : {"", "ascii \x7F", "\xC2\x80 \xDF\xBF", "\xE0\xA0\x80 \xED\x9F\xBF",
                           "\xEE\x80\x80 \xEF\xBF\xBF", "\xF0\x90\x80\x80 \xF4\x8F\xBF\xBF",
                           "ascii \xC3\xA9 \xF0\x9F\x98\x80"}) {
    EXPECT_TRUE(is_utf8(good)) << testing::PrintToString(std::string(good));
  }
  for (const char* bad : {"caf\xE9",                               // Windows-1252
                          "\xC0\xAF", "\xC1\xBF",                  // overlong two-byte forms
                          "\xE0\x80\xAF", "\xE0\x9F\xBF",          // overlong three-byte forms
                          "\xF0\x80\x80\xAF", "\xF0\x8F\xBF\xBF",  // overlong four-byte forms
                          "\xED\xA0\x80", "\xED\xBF\xBF",          // surrogates
                          "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",  // past U+10FFFF
                          "\x80", "\xBF",                          // a continuation with no lead
                          "\xE2\x28\xA1", "\xE2\x82\x28",          // a bad continuation byte
                          "\xE2\x82", "\xF0\x9F\x98",              // cut short
                          "\xFE", "\xFF"}) {                       // never in UTF-8
    EXPECT_FALSE(is_utf8(bad)) << testing::PrintToString(std::string(bad));
  }
}

TEST(CharsetTest, EveryCodeComesBackAsShownSoAnEditKeepsIt) {
  // What an opened calculator text shows and gives back: control codes as
  // their pictures, which must not be taken as changes or as line ends.
  for (int code = 0; code < 256; ++code) {
    if (code == '\r' || code == '\n') {
      continue;
    }
    const std::string codes(1, static_cast<char>(code));
    const std::string shown = shown_codes(codes);
    EXPECT_EQ(shown.find_first_of("\n\r"), std::string::npos) << code;
    const EncodedText back = encode_utf8(shown);
    EXPECT_EQ(back.codes, codes) << code;
    EXPECT_TRUE(back.changes.empty()) << code;
  }
  EXPECT_EQ(shown_codes("\x0A\x0B\x0C\x0D"), "\u240A\u2934\u240C\u240D");
  // A line break's picture would end the line: it is no code here.
  EXPECT_EQ(encode_utf8("\u240D\u240A").codes, "??");
}

}  // namespace
}  // namespace wexal::ti89
