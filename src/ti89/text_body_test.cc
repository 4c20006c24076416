#include "ti89/text_body.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace wexal::ti89 {
namespace {

using namespace std::string_literals;

struct BodyCase {
  std::string text;  // lines, each but the last ended by LF or CR LF
  std::string body;
};

class EncodeTextBodyTest : public testing::TestWithParam<BodyCase> {};

TEST_P(EncodeTextBodyTest, EncodesLines) {
  EXPECT_EQ(encode_text_body(GetParam().text).bytes(), GetParam().body);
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

TEST(EncodeTextBodyTest, LengthIsTwicePerLinePlusOnePlusLineBytes) {
  // n lines of L bytes in all give 2n + 1 + L bytes.
  const std::string text = std::string(100, 'x') + "\n\r\n" + std::string(7, 'y');
  EXPECT_EQ(encode_text_body(text).size, (2 * 3) + 1 + 107U);
}

}  // namespace
}  // namespace wexal::ti89
