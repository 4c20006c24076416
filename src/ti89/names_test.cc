#include "ti89/names.h"

#include <gtest/gtest.h>

#include <string>

namespace wexal {
namespace {

// A two-byte code page as Shift JIS has it: a lead byte from 0x81, and a
// trail byte that may be 0x5C, a backslash on its own.
std::size_t two_byte(std::string_view text) {
  return text.size() > 1 && static_cast<unsigned char>(text[0]) >= 0x81 ? 2 : 1;
}

struct CutCase {
  const char* name;
  std::string text;
  CharacterSize size;
  std::string cut;
};

class CutNameTest : public testing::TestWithParam<CutCase> {};

TEST_P(CutNameTest, CutsAtAWholeCharacter) {
  EXPECT_EQ(cut_name(GetParam().text, GetParam().size), GetParam().cut);
}

INSTANTIATE_TEST_SUITE_P(
    Names, CutNameTest,
    testing::Values(
        CutCase{"Short", "notes", single_byte, "notes"},
        CutCase{"Exactly8", "exactly8", single_byte, "exactly8"},
        CutCase{"Bytes", "verylongname", single_byte, "verylong"},
        // é is two bytes from the seventh: a cut inside it would leave half.
        CutCase{"Utf8", "abcdefg\xC3\xA9", utf8_or_bytes("abcdefg\xC3\xA9"), "abcdefg"},
        CutCase{"Utf8Fits", "abcdef\xC3\xA9x", utf8_or_bytes("abcdef\xC3\xA9x"), "abcdef\xC3\xA9"},
        // Not UTF-8 (Latin-1 é): the plain byte cut.
        CutCase{"Latin1", "abcdefg\xE9xyz", utf8_or_bytes("abcdefg\xE9xyz"), "abcdefg\xE9"},
        // a and four two-byte characters: the fourth would end at byte 9.
        CutCase{"TwoByte", "a\x82\xA0\x82\xA2\x82\xA4\x82\xA6", two_byte,
                "a\x82\xA0\x82\xA2\x82\xA4"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NamesTest, FindsSeparatorsByCharacter) {
  // 表 in Shift JIS is 0x95 0x5C: its trail byte is no backslash.
  const std::string table = "\x95\x5C\x8E\xA6.txt";
  EXPECT_EQ(file_name_start(table, two_byte), 0U);
  EXPECT_EQ(base_name(table, two_byte), "\x95\x5C\x8E\xA6");
  EXPECT_EQ(file_name_start("dir\\" + table, two_byte), 4U);
  EXPECT_EQ(file_name_start(table, single_byte), 2U);
  EXPECT_TRUE(is_folder_name("\x94\x5C\x97\xCD", two_byte));  // 能力
  EXPECT_FALSE(is_folder_name("\x94\x5C\x97\xCD", single_byte));
}

TEST(NamesTest, RefusesEachSeparatorInAFolderName) {
  for (const char* folder : {"a/b", "a\\b", "a:b", "/", ":"}) {
    EXPECT_FALSE(is_folder_name(folder, single_byte)) << folder;
  }
  for (const char* folder : {"", "main", "a.b", "caf\xC3\xA9"}) {
    EXPECT_TRUE(is_folder_name(folder, utf8_or_bytes(folder))) << folder;
  }
}

struct CalculatorNameCase {
  const char* name;
  std::string codes;
  bool accepted;
  std::string suggested;  // for a refused name
};

class CalculatorNameTest : public testing::TestWithParam<CalculatorNameCase> {};

// The calculator's own rule, on codes: 0x80 is its alpha, 0xE9 its é, 0xD7
// its × (no letter).
TEST_P(CalculatorNameTest, TakesLettersDigitsAndUnderscoreFromALetterOn) {
  EXPECT_EQ(calculator_accepts(GetParam().codes), GetParam().accepted);
  if (!GetParam().accepted) {
    EXPECT_EQ(suggested_name(GetParam().codes, "notes"), GetParam().suggested);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, CalculatorNameTest,
    testing::Values(CalculatorNameCase{"Plain", "physics", true, ""},
                    CalculatorNameCase{"DigitsAndUnderscore", "x2_notes", true, ""},
                    CalculatorNameCase{"GreekAndAccented", "\x80\xE9t\xE9", true, ""},
                    CalculatorNameCase{"Empty", "", false, "notes"},
                    CalculatorNameCase{"DigitFirst", "2notes", false, "x2notes"},
                    CalculatorNameCase{"UnderscoreFirst", "_notes", false, "notes"},
                    CalculatorNameCase{"Spaces", "my  class", false, "my_class"},
                    CalculatorNameCase{"NoUnderscoreLast", "chapter 1", false, "chapter"},
                    CalculatorNameCase{"Times", "a\xD7" "b", false, "a_b"},
                    CalculatorNameCase{"NothingLeft", "--", false, "notes"}),
    [](const testing::TestParamInfo<CalculatorNameCase>& info) { return info.param.name; });

}  // namespace
}  // namespace wexal
