/*
 * Checks how a file's bytes become UTF-8 text: which encoding is found or taken as chosen, what
 * text comes out, where reading stops at a Ctrl-Z, and whether text read as Windows-1252 looks
 * like another language's. Two tables of cases feed the two parameterized tests; one checks
 * decode_file itself, the other passes its text on to reads_like_another_language. The plain tests
 * cover the menu values, the Mac Roman guess, the rest offset and the upper byte range. They share
 * no state, so their order does not matter.
 */
#include "decode_file.h"

#include <gtest/gtest.h>

#include <string>

namespace wexal::web {
namespace {

using namespace std::string_literals;

// One file and what decode_file must make of it. chosen goes in and used must be reported back;
// they differ for the automatic cases, as in Ascii, where plain ASCII bytes are reported as
// windows1252.
struct DecodeCase {
  // Becomes the end of the test's name, so GoogleTest needs it unique in the table and made of
  // letters, digits or underscores.
  const char* name;
  // A std::string and not a pointer, because UTF-16 bytes hold NULs. Cases with NULs carry the s
  // suffix, as a bare literal would be cut at its first NUL.
  std::string bytes;
  Encoding chosen;
  Encoding used;
  std::string text;  // UTF-8
};

// TEST_P gets GetParam from this class. The plain TESTs share only its name: they derive from
// testing::Test and have no parameter.
class DecodeFileTest : public testing::TestWithParam<DecodeCase> {};

TEST(DecodeFileTest, NamesEachEncodingAsTheMenuDoes) {
  // The round trip goes from encoding to value and back, so if two entries had the same value, one
  // of them would fail.
  for (const EncodingInfo& info : encodings) {
    if (info.encoding != Encoding::by_page) {
      EXPECT_EQ(encoding_of(encoding_value(info.encoding)), info.encoding) << info.value;
    }
  }
  EXPECT_EQ(encoding_value(found_encoding("caf\xE9")), "windows-1252");
  EXPECT_EQ(encoding_value(Encoding::by_page), "");
}

// Without a mark and not UTF-8, a file counts as Mac Roman here when its line ends are lone CRs.
// The further cases show what rules that out: valid UTF-8, CR LF, an LF besides a lone CR, or no
// line end at all.
TEST(DecodeFileTest, TakesAnOldMacsFileForMacRoman) {
  // 0x9A and 0xA7 are ö and ß in Mac Roman. The literal is split before the e because a hex escape
  // takes every hex digit that follows, and would swallow it.
  EXPECT_EQ(found_value("Gr\x9A\xA7"
                        "e\rzwei"),
            "macintosh");
  EXPECT_EQ(found_value("Gr\xC3\xB6\xC3\x9F"
                        "e\rzwei"),
            "utf8");
  EXPECT_EQ(found_value("Gr\xF6\xDF"
                        "e\r\nzwei"),
            "windows-1252");
  EXPECT_EQ(found_value("Gr\xF6\xDF"
                        "e\rzwei\ndrei"),
            "windows-1252");
  EXPECT_EQ(found_value("caf\xE9"), "windows-1252");
  // What follows a Ctrl-Z is no text.
  EXPECT_EQ(found_value("Gr\x9A\xA7"
                        "e\rzwei\x1A\n"),
            "macintosh");
}

TEST_P(DecodeFileTest, ReadsTheFileAsItWasSaved) {
  const DecodedFile decoded = decode_file(GetParam().bytes, GetParam().chosen);
  EXPECT_EQ(encoding_name(decoded.encoding), encoding_name(GetParam().used));
  EXPECT_EQ(decoded.text, GetParam().text);
}

// In Utf16Pair the bytes 3D D8 00 DE are the units D83D and DE00, which make U+1F600, in UTF-8 F0
// 9F 98 80. In StrayByte the last 0xE9 makes the whole file Windows-1252, so the valid pair C3 A9
// also turns into two characters, Ã and ©. ForcedUtf8 keeps such a byte, as a chosen encoding is
// not overruled.
INSTANTIATE_TEST_SUITE_P(
    Files, DecodeFileTest,
    testing::Values(
        // What automatic finds, in its order.
        DecodeCase{"Utf8Mark",
                   "\xEF\xBB\xBF"
                   "caf\xC3\xA9",
                   Encoding::automatic, Encoding::utf8, "caf\xC3\xA9"},
        // Notepad's "Unicode": H e, CR LF, π.
        DecodeCase{"Utf16LittleEndian", "\xFF\xFEH\0e\0\r\0\n\0\xC0\x03"s, Encoding::automatic,
                   Encoding::utf16, "He\r\n\xCF\x80"},
        DecodeCase{"Utf16BigEndian", "\xFE\xFF\0H\0e\x03\xC0"s, Encoding::automatic,
                   Encoding::utf16, "He\xCF\x80"},
        DecodeCase{"Utf8", "caf\xC3\xA9", Encoding::automatic, Encoding::utf8, "caf\xC3\xA9"},
        DecodeCase{"Ascii", "ab\r\nc", Encoding::automatic, Encoding::windows1252, "ab\r\nc"},
        // Word's plain text: “quoted” – € … and é.
        DecodeCase{"Windows1252", "\x93q\x94 \x96 \x80 \x85 \xE9", Encoding::automatic,
                   Encoding::windows1252,
                   "\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x93 \xE2\x82\xAC \xE2\x80\xA6 \xC3\xA9"},
        // UTF-8 but for one stray byte is not UTF-8.
        DecodeCase{"StrayByte", "caf\xC3\xA9 \xE9", Encoding::automatic, Encoding::windows1252,
                   "caf\xC3\x83\xC2\xA9 \xC3\xA9"},
        DecodeCase{"UnusedWindows1252Byte", "\x81\x9D", Encoding::windows1252,
                   Encoding::windows1252, "\xC2\x81\xC2\x9D"},
        // Chosen: each as asked; bytes untouched.
        DecodeCase{"ForcedUtf8", "caf\xE9", Encoding::utf8, Encoding::utf8, "caf\xE9"},
        DecodeCase{"ForcedUtf8Mark", "\xEF\xBB\xBFx", Encoding::utf8, Encoding::utf8, "x"},
        DecodeCase{"ForcedUtf16NoMark", "a\0b\0"s, Encoding::utf16, Encoding::utf16, "ab"},
        DecodeCase{"Bytes", "a\rb\x93", Encoding::bytes, Encoding::bytes, "a\rb\x93"},
        // Ctrl-Z: the byte for byte encodings, the character for UTF-16,
        // where К (U+041A) holds the byte 0x1A and ends nothing.
        DecodeCase{"CtrlZByte",
                   "ab\x1A"
                   "cd",
                   Encoding::automatic, Encoding::windows1252, "ab"},
        DecodeCase{"CtrlZInUtf8", "\xC3\xA9\x1A\xC3\xA9", Encoding::automatic, Encoding::utf8,
                   "\xC3\xA9"},
        DecodeCase{"CtrlZBytes",
                   "ab\x1A"
                   "cd",
                   Encoding::bytes, Encoding::bytes, "ab"},
        DecodeCase{"Utf16KeepsKa", "\xFF\xFE\x1A\x04\x1A\0x\0"s, Encoding::automatic,
                   Encoding::utf16, "\xD0\x9A"},
        // A lone CR ends a line in every decoding, not in bytes.
        DecodeCase{"LoneCr", "a\rb\r\nc\r", Encoding::windows1252, Encoding::windows1252,
                   "a\nb\r\nc\n"},
        DecodeCase{"LoneCrUtf16",
                   "\xFF\xFE"
                   "a\0\r\0b\0"s,
                   Encoding::automatic, Encoding::utf16, "a\nb"},
        DecodeCase{"LoneCrBytes", "a\rb", Encoding::bytes, Encoding::bytes, "a\rb"},
        // Surrogates: a pair is one character, a lone one U+FFFD.
        DecodeCase{"Utf16Pair", "\xFF\xFE\x3D\xD8\x00\xDE"s, Encoding::automatic, Encoding::utf16,
                   "\xF0\x9F\x98\x80"},
        DecodeCase{"Utf16LoneSurrogate", "\xFF\xFE\x3D\xD8x\0"s, Encoding::automatic,
                   Encoding::utf16, "\xEF\xBF\xBDx"}),
    [](const auto& info) { return std::string(info.param.name); });

// rest counts bytes of the input from its start, not characters of the text, and points just past
// the Ctrl-Z.
TEST(DecodeFileTest, TellsWhereTheInputGoesOnAfterCtrlZ) {
  EXPECT_EQ(decode_file("ab\x1A"
                        "cd",
                        Encoding::bytes)
                .rest,
            3U);
  EXPECT_EQ(decode_file("ab\x1A"
                        "cd",
                        Encoding::windows1252)
                .rest,
            3U);
  // The mark takes bytes 0 and 1, the a 2 and 3, and the Ctrl-Z 4 and 5, so the rest starts at 6.
  EXPECT_EQ(decode_file("\xFF\xFE"
                        "a\0\x1A\0b\0"s,
                        Encoding::automatic)
                .rest,
            6U);
  EXPECT_EQ(decode_file("abcd", Encoding::automatic).rest, DecodedFile::no_end);
}

TEST(DecodeFileTest, TakesEveryWindows1252ByteAsItsCharacter) {
  // Latin-1 apart from 0x80 to 0x9F: so 0xA0 is NBSP and 0xFF ÿ.
  std::string all;
  // An int, because an unsigned char would wrap from 0xFF to 0 and the loop would not end.
  for (int byte = 0xA0; byte <= 0xFF; ++byte) {
    all += static_cast<char>(byte);
  }
  const std::string text = decode_file(all, Encoding::windows1252).text;
  // The 96 characters U+00A0 to U+00FF take two UTF-8 bytes each, 192 in all. A failure ends the
  // test here, since the last substr below would throw on a text shorter than two bytes.
  ASSERT_EQ(text.size(), 2U * 96U);
  EXPECT_EQ(text.substr(0, 2), "\xC2\xA0");
  EXPECT_EQ(text.substr(text.size() - 2), "\xC3\xBF");
}

// Each language's text, saved in its own code page, read as Windows-1252.
struct LanguageCase {
  const char* name;
  std::string bytes;
  bool another;
};

class AnotherLanguageTest : public testing::TestWithParam<LanguageCase> {};

TEST_P(AnotherLanguageTest, TellsWhenWindows1252MakesTheLettersOddSymbols) {
  // Windows-1252 is forced, so the judgement is made on that reading and not on what automatic
  // would find.
  const DecodedFile read = decode_file(GetParam().bytes, Encoding::windows1252);
  EXPECT_EQ(reads_like_another_language(read.text), GetParam().another);
}

// The false cases show what must not count: accents and quotes that belong to Windows-1252
// languages, or a stray ½ and ² after café. Where a symbol stands matters: » inside the Czech word
// gives true, while » and « around German words give false. The Turkish case has no odd symbols,
// only letters such as ý, þ and ð.
INSTANTIATE_TEST_SUITE_P(
    Languages, AnotherLanguageTest,
    testing::Values(
        LanguageCase{"Polish1250",
                     "Wczoraj by\xB3o \xB3"
                     "adnie, a dzi\x9C pada deszcz. Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1.",
                     true},
        LanguageCase{"Russian1251",
                     "\xCF\xF0\xE8\xE2\xE5\xF2, \xEA\xE0\xEA \xE4\xE5\xEB\xE0? \xD1\xE5\xE3\xEE"
                     "\xE4\xED\xFF \xF5\xEE\xF0\xEE\xF8\xE0\xFF \xEF\xEE\xE3\xEE\xE4\xE0.",
                     true},
        LanguageCase{"Greek1253",
                     "\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1, \xF4\xE9 \xEA\xDC\xED\xE5\xE9\xF2; \xC7 "
                     "\xE8\xDC\xEB\xE1\xF3\xF3\xE1 \xE5\xDF\xED\xE1\xE9 \xDE\xF1\xE5\xEC\xE7.",
                     true},
        LanguageCase{"Turkish1254",
                     "Bug\xFCn hava \xE7ok g\xFCzel, \xFD\xFE\xFDk ya\xF0mur sonras\xFD geldi.",
                     true},
        LanguageCase{"Lithuanian1257",
                     "Labas rytas, \xF0iandien gra\xFEi diena, a\xE8i\xFB u\xFE \xFEini\xE0.",
                     true},
        LanguageCase{"JapaneseShiftJis",
                     "\x8D\xA1\x93\xFA\x82\xCD\x97\xC7\x82\xA2\x93V\x8B"
                     "C\x82\xC5\x82\xB7\x81"
                     "B\x96\xBE\x93\xFA\x82\xE0\x90\xB0\x82\xEA\x82\xE9\x82\xC5\x82\xB5\x82\xE5",
                     true},
        LanguageCase{"ChineseGbk",
                     "\xBD\xF1\xCC\xEC\xCC\xEC\xC6\xF8\xBA\xDC\xBA\xC3\xA3\xAC\xC3\xF7\xCC\xEC",
                     true},
        LanguageCase{"French1252",
                     "L'\xE9l\xE8ve d\xE9j\xE0 all\xE9 \xE0 l'\xE9"
                     "cole o\xF9 \xE7"
                     "a se passe, m\xEAme en \xE9t\xE9. No\xEBl \xE0 Paris, \xAB tr\xE8s \xBB "
                     "cher \x97 10 \x80.",
                     false},
        LanguageCase{"German1252",
                     "Die Gr\xF6\xDF"
                     "e der \xDC"
                     "bergr\xF6\xDF"
                     "e auf der Stra\xDF"
                     "e ist sch\xF6n; B\xE4ume \xFC"
                     "ber Fl\xFCsse.",
                     false},
        LanguageCase{"Spanish1252",
                     "\xBF"
                     "D\xF3nde est\xE1 la se\xF1ora? \xA1Qu\xE9 d\xED"
                     "a! Acci\xF3n, canci\xF3n, ni\xF1o.",
                     false},
        LanguageCase{"Danish1252",
                     "S\xF8ster p\xE5 \xC6r\xF8, bl\xE5"
                     "b\xE6r og r\xF8"
                     "dgr\xF8"
                     "d med fl\xF8"
                     "de.",
                     false},
        LanguageCase{"AFewAccents", "caf\xE9 \xBD \xB2", false},
        // Its one odd symbol a » inside a word, where ť was.
        LanguageCase{"CzechWithAQuoteInAWord", "P\xF8\xEDli\x9A \x9Elu\xBBou\xE8k\xFD k\xF9\xF2",
                     true},
        LanguageCase{"GermanQuotes",
                     "\xBBGr\xF6\xDF"
                     "e\xAB, \xBB\xDC"
                     "bel\xAB und \xBBsch\xF6n\xAB.",
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wexal::web
