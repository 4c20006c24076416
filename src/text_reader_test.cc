/*
 * Runs read_text on real stdio streams: each input is written to a temporary file, rewound and
 * read back, then status and text are compared. The parameterized cases fix where a text ends,
 * under a limit none of them reaches; the limit tests pass 10 to probe the bound itself, and the
 * last test supplies a stream that refuses reads.
 */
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
  // tmpfile opens in binary update mode, so CR LF and 0x1A get through unaltered.
  File file{std::tmpfile()};
  EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file.get()), bytes.size());
  // C requires a reposition or flush between writing and reading one stream; this also returns to
  // the first byte.
  std::rewind(file.get());
  return file;
}

TextRead read_bytes(const std::string& bytes, std::size_t max_size = 1000) {
  // The temporary File lives until the full expression ends, so the stream is still open during
  // the read.
  return read_text(file_holding(bytes).get(), max_size);
}

struct ReadCase {
  std::string input;
  std::string text;
};

class ReadTextTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadTextTest, ReadsUpToCtrlZ) {
  // Kept in a variable because text() is a view into the buffer that `read` owns.
  const TextRead read = read_bytes(GetParam().input);
  EXPECT_EQ(read.status, ReadStatus::complete);
  EXPECT_EQ(read.text(), GetParam().text);
}

// "\x1A" is cut off from "cd" because a hex escape would swallow those letters as digits. The last
// case needs the s suffix: converted from a plain literal, the string would end at its leading
// NUL.
INSTANTIATE_TEST_SUITE_P(Inputs, ReadTextTest,
                         testing::Values(ReadCase{"", ""},                        //
                                         ReadCase{"abc", "abc"},                  //
                                         ReadCase{"ab\r\nc\r\n", "ab\r\nc\r\n"},  // line ends stay
                                         ReadCase{"ab\x1A"
                                                  "cd\nef",
                                                  "ab"},                // Ctrl-Z ends the text
                                         ReadCase{"ab\n\x1A", "ab\n"},  //
                                         ReadCase{"\x1A", ""},          //
                                         ReadCase{"a\r\x1A\n", "a\r"},  // a CR LF split by Ctrl-Z
                                         ReadCase{"\0\t\x7F\x80\xFF"s, "\0\t\x7F\x80\xFF"s}));

TEST(ReadTextLimitTest, ReadsAnInputOfExactlyTheLimit) {
  const TextRead read = read_bytes(std::string(10, 'a'), 10);
  EXPECT_EQ(read.status, ReadStatus::complete);
  EXPECT_EQ(read.text(), std::string(10, 'a'));
}

TEST(ReadTextLimitTest, RefusesAnInputOneByteOverTheLimit) {
  EXPECT_EQ(read_bytes(std::string(11, 'a'), 10).status, ReadStatus::too_long);
}

TEST(ReadTextLimitTest, CountsOnlyTheBytesBeforeCtrlZ) {
  // 24 bytes go in, well over the limit of 10, but only 3 precede the Ctrl-Z.
  const TextRead read = read_bytes("abc\x1A" + std::string(20, 'z'), 10);
  EXPECT_EQ(read.status, ReadStatus::complete);
  EXPECT_EQ(read.text(), "abc");
}

TEST(ReadTextFailureTest, ReportsAReadError) {
  // A stream opened for writing only cannot be read.
  const File write_only{std::fopen("/dev/null", "wb")};
  // Stops the test here if the open failed, so read_text is not given a null stream.
  ASSERT_NE(write_only, nullptr);
  EXPECT_EQ(read_text(write_only.get(), 10).status, ReadStatus::failed);
}

}  // namespace
}  // namespace wexal
