#include "ti89/text_body.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace wexal::ti89 {
namespace {

using namespace std::string_literals;

// The body of lines that need no translation, written out independently of
// the encoder.
std::string body_of(const std::vector<std::string>& lines) {
  std::string body = " ";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    body += (i == 0 ? "" : "\r ") + lines[i];
  }
  return body + "\x00\xE0"s;
}

struct BodyCase {
  std::string text;  // lines, each but the last ended by LF or CR LF
  std::string body;
};

class EncodeTextBodyTest : public testing::TestWithParam<BodyCase> {};

TEST_P(EncodeTextBodyTest, EncodesLines) {
  EXPECT_EQ(encode_text_body(GetParam().text), GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, EncodeTextBodyTest,
    testing::Values(BodyCase{"", " \x00\xE0"s},                          // one empty line
                    BodyCase{"abc", " abc\x00\xE0"s},                    //
                    BodyCase{"ab\nc", " ab\r c\x00\xE0"s},               //
                    BodyCase{"ab\nc\n", " ab\r c\r \x00\xE0"s},          // empty last line
                    BodyCase{"\n", " \r \x00\xE0"s},                     // two empty lines
                    BodyCase{"\n\n", " \r \r \x00\xE0"s},                //
                    BodyCase{"ab\r\nc\r\n", " ab\r c\r \x00\xE0"s},      // CR LF ends a line too
                    BodyCase{"\r\n\r\n", " \r \r \x00\xE0"s},            //
                    BodyCase{"a\r\nb\nc", " a\r b\r c\x00\xE0"s},        // mixed line ends
                    BodyCase{"a\rb", " a\rb\x00\xE0"s},                  // a lone CR stays
                    BodyCase{"\r", " \r\x00\xE0"s},                      //
                    BodyCase{"a\r\r\nb", " a\r\r b\x00\xE0"s},           // only the CR before LF
                    BodyCase{"a\n\rb", " a\r \rb\x00\xE0"s},             // LF CR is no pair
                    BodyCase{"a\r\nb\rc\r\n", " a\r b\rc\r \x00\xE0"s},  // after a pair too
                    BodyCase{"a\tb\x80", " a\tb\x80\x00\xE0"s},          // no translation
                    BodyCase{"a\0c"s, " a\0c\x00\xE0"s},                 // NUL stays
                    BodyCase{"\xFF\n\x01", " \xFF\r \x01\x00\xE0"s}      //
                    ));

// Every byte at every position of a line longer than a machine word, so
// that a fault tied to a position, a byte value or a word boundary shows.
std::vector<BodyCase> every_position_cases() {
  const std::string line = "abcdefghijklmnopq";  // 17 bytes
  std::vector<BodyCase> cases;
  for (std::size_t at = 0; at < line.size(); ++at) {
    const std::string before = line.substr(0, at);
    const std::string after = line.substr(at + 1);
    // An LF at each position splits the line there; so does a CR LF, whose
    // CR goes with it; a CR before that stays.
    for (const std::string line_end : {"\n", "\r\n", "\r\r\n"}) {
      std::string text = before;
      text.append(line_end).append(after);
      const std::string kept = line_end == "\r\r\n" ? "\r" : "";
      cases.push_back({text, body_of({before + kept, after})});
    }
    // Other bytes stay where they are, whatever their value: the ones next
    // to LF's, a lone CR, and those with the high bit set.
    std::vector<int> values = {0x00, 0x09, 0x0B, 0x0D, 0x1A, 0x8A};
    for (int value = 0x80; value <= 0xFF; ++value) {
      values.push_back(value);
    }
    for (const int value : values) {
      std::string text = line;
      text[at] = static_cast<char>(value);
      cases.push_back({text, body_of({text})});
    }
  }
  return cases;
}

TEST(EncodeTextBodyTest, EncodesEveryByteAtEveryPosition) {
  for (const BodyCase& c : every_position_cases()) {
    EXPECT_EQ(encode_text_body(c.text), c.body) << testing::PrintToString(c.text);
  }
}

TEST(TextBodyLayoutTest, PlacesEveryByteWhereTheBodyHasIt) {
  for (const BodyCase& c : every_position_cases()) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    const TextBodyLayout layout = text_body_layout(c.text);
    ASSERT_EQ(layout.size, c.body.size());
    ASSERT_EQ(layout.positions.size(), c.text.size());
    for (std::size_t i = 0; i < c.text.size(); ++i) {
      if (layout.positions[i] == TextBodyLayout::no_place) {
        EXPECT_EQ(c.text.compare(i, 2, "\r\n"), 0);
      } else {
        EXPECT_EQ(c.body.at(layout.positions[i]), c.text[i] == '\n' ? '\r' : c.text[i]);
      }
    }
  }
  // A body too long to be made still has its size.
  EXPECT_EQ(text_body_layout(std::string(70000, 'a')).size, 70003U);
}

TEST(EncodeTextBodyLimitTest, TakesTheLargestBodyAndRefusesOneByteMore) {
  // One line: its blank and the end mark make 3 bytes more.
  EXPECT_EQ(encode_text_body(std::string(max_text_body_size - 3, 'a'))->size(), max_text_body_size);
  EXPECT_FALSE(encode_text_body(std::string(max_text_body_size - 2, 'a')));
  // Each LF costs two bytes; a CR LF no more than that.
  EXPECT_EQ(encode_text_body(std::string(32765, '\n'))->size(), max_text_body_size);
  EXPECT_FALSE(encode_text_body(std::string(32766, '\n')));
  std::string crlf;
  for (int i = 0; i < 32765; ++i) {
    crlf += "\r\n";
  }
  EXPECT_EQ(encode_text_body(crlf)->size(), max_text_body_size);
  EXPECT_FALSE(encode_text_body(crlf + "\r\n"));
}

TEST(TextBodyTest, BodyLinesKeepEachLinesMark) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(body_lines(encode_text_body("ab\nc").value()), (Lines{" ab", " c"}));
  EXPECT_EQ(body_lines(std::string_view("Cab\r\x0C\r\r x\x00\xE0", 11)),
            (Lines{"Cab", "\x0C", "", " x"}));
  EXPECT_EQ(body_lines(std::string_view("\x00\xE0", 2)), (Lines{""}));
}

}  // namespace
}  // namespace wexal::ti89
