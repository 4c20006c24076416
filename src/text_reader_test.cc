#include "text_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "file.h"

namespace wexal {
namespace {

using namespace std::string_literals;

// An anonymous file holding `bytes`, positioned at its start.
File file_holding(const std::string& bytes) {
  File file{std::tmpfile()};
  EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file.get()), bytes.size());
  std::rewind(file.get());
  return file;
}

TextRead read_bytes(const std::string& bytes, std::size_t max_size = 1000) {
  return read_text(file_holding(bytes).get(), max_size);
}

struct ReadCase {
  std::string input;
  std::string text;
};

class ReadTextTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadTextTest, ReadsAsTextModeDoes) {
  const TextRead read = read_bytes(GetParam().input);
  EXPECT_EQ(read.status, ReadStatus::complete);
  EXPECT_EQ(read.text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ReadTextTest,
                         testing::Values(ReadCase{"", ""},                    //
                                         ReadCase{"abc", "abc"},              //
                                         ReadCase{"abc\n", "abc\n"},          //
                                         ReadCase{"ab\r\nc\r\n", "ab\nc\n"},  // CR LF reads as LF
                                         ReadCase{"\r\n\r\n", "\n\n"},        //
                                         ReadCase{"a\rb", "a\rb"},            // a lone CR stays
                                         ReadCase{"a\r", "a\r"},              //
                                         ReadCase{"\r", "\r"},                //
                                         ReadCase{"a\r\r\nb", "a\r\nb"},  // only the CR before LF
                                         ReadCase{"a\n\rb", "a\n\rb"},    // LF CR is no pair
                                         ReadCase{"a\r\nb\rc\r\n",
                                                  "a\nb\rc\n"},  // after a pair too
                                         ReadCase{"ab\x1A"
                                                  "cd\nef",
                                                  "ab"},                // Ctrl-Z ends the text
                                         ReadCase{"ab\n\x1A", "ab\n"},  //
                                         ReadCase{"\x1A", ""},          //
                                         ReadCase{"a\r\x1A\n", "a\r"},  // CR before Ctrl-Z stays
                                         ReadCase{"\0\t\x7F\x80\xFF"s, "\0\t\x7F\x80\xFF"s}));

TEST(ReadTextLimitTest, ReadsAnInputOfExactlyTheLimit) {
  const TextRead read = read_bytes(std::string(10, 'a'), 10);
  EXPECT_EQ(read.status, ReadStatus::complete);
  EXPECT_EQ(read.text.size(), 10U);
}

TEST(ReadTextLimitTest, RefusesAnInputOneByteOverTheLimit) {
  EXPECT_EQ(read_bytes(std::string(11, 'a'), 10).status, ReadStatus::too_long);
  // Folding CR LF would make it fit, but the raw input is over the limit.
  EXPECT_EQ(read_bytes(std::string(6, 'a') + "\r\n\r\n\r", 10).status, ReadStatus::too_long);
}

TEST(ReadTextLimitTest, CountsOnlyTheBytesBeforeCtrlZ) {
  const TextRead read = read_bytes("abc\x1A" + std::string(20, 'z'), 10);
  EXPECT_EQ(read.status, ReadStatus::complete);
  EXPECT_EQ(read.text, "abc");
}

TEST(ReadTextFailureTest, ReportsAReadError) {
  // A stream opened for writing only cannot be read.
  const File write_only{std::fopen("/dev/null", "wb")};
  ASSERT_NE(write_only, nullptr);
  EXPECT_EQ(read_text(write_only.get(), 10).status, ReadStatus::failed);
}

}  // namespace
}  // namespace wexal
