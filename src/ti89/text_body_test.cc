#include "ti89/text_body.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace wexal::ti89 {
namespace {

using namespace std::string_literals;

struct BodyCase {
  std::string text;  // lines joined by LF
  std::string body;
};

class EncodeTextBodyTest : public testing::TestWithParam<BodyCase> {};

TEST_P(EncodeTextBodyTest, EncodesLines) {
  EXPECT_EQ(encode_text_body(GetParam().text), GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, EncodeTextBodyTest,
    testing::Values(BodyCase{"", " \x00\xE0"s},                      // one empty line
                    BodyCase{"abc", " abc\x00\xE0"s},                //
                    BodyCase{"ab\nc", " ab\r c\x00\xE0"s},           //
                    BodyCase{"ab\nc\n", " ab\r c\r \x00\xE0"s},      // empty last line
                    BodyCase{"\n", " \r \x00\xE0"s},                 // two empty lines
                    BodyCase{"\n\n", " \r \r \x00\xE0"s},            //
                    BodyCase{"a\tb\x80", " a\tb\x80\x00\xE0"s},      // no translation
                    BodyCase{"a\rb\0c"s, " a\rb\0c\x00\xE0"s},       // CR, NUL stay
                    BodyCase{"\xFF\n\x01", " \xFF\r \x01\x00\xE0"s}  //
                    ));

TEST(EncodeTextBodyTest, LengthIsTwicePerLinePlusOnePlusLineBytes) {
  // n lines of L bytes in all give 2n + 1 + L bytes.
  const std::string text = std::string(100, 'x') + "\n\n" + std::string(7, 'y');
  EXPECT_EQ(encode_text_body(text).size(), (2 * 3) + 1 + 107U);
}

}  // namespace
}  // namespace wexal::ti89
