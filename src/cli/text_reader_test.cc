/*
 * Runs read_text on real descriptors, so that the system's own reads and errors take part.
 * Contents and limits go through read_bytes, which puts the bytes in a temporary file; the pipe,
 * write-only and directory cases open their own descriptors.
 */
#include "text_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

namespace wexal {
namespace {

using namespace std::string_literals;

TextRead read_bytes(const std::string& bytes, std::size_t max_size = 1000) {
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  // read_text works on the descriptor, past the stream's buffer: bytes still held there would be
  // missing from the read.
  EXPECT_EQ(std::fflush(file), 0);
  // The stream and the descriptor share one offset, left after the last byte by the writing;
  // without the seek the read would find nothing.
  EXPECT_EQ(lseek(fileno(file), 0, SEEK_SET), 0);
  TextRead read = read_text(fileno(file), max_size);
  static_cast<void>(std::fclose(file));
  return read;
}

struct ReadCase {
  std::string input;
  std::string text;
};

class ReadTextTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadTextTest, ReadsUpToCtrlZ) {
  const TextRead read = read_bytes(GetParam().input);
  EXPECT_EQ(read.status, ReadStatus::complete);
  EXPECT_EQ(read.text, GetParam().text);
}

// The literal in two parts keeps \x1A from taking the c and d as further hex digits; the s suffix
// keeps the zero byte, at which a plain literal would end.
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

// The 10 bytes leave one of 11 places free, so a second read follows, and its count of 0 ends the
// text.
TEST(ReadTextLimitTest, ReadsAnInputOfExactlyTheLimit) {
  const TextRead read = read_bytes(std::string(10, 'a'), 10);
  EXPECT_EQ(read.status, ReadStatus::complete);
  EXPECT_EQ(read.text, std::string(10, 'a'));
}

TEST(ReadTextLimitTest, RefusesAnInputOneByteOverTheLimit) {
  EXPECT_EQ(read_bytes(std::string(11, 'a'), 10).status, ReadStatus::too_long);
  EXPECT_EQ(read_bytes(std::string(200000, 'a'), 100000).status, ReadStatus::too_long);
}

// The 0x1A at offset 150000 falls in the third block, which starts at 131072 when the reads come
// back full.
TEST(ReadTextLimitTest, ReadsPastTheSizeOfOneRead) {
  const TextRead read = read_bytes(std::string(150000, 'a') + "\x1A" + "b", 200000);
  EXPECT_EQ(read.status, ReadStatus::complete);
  EXPECT_EQ(read.text, std::string(150000, 'a'));
}

// Of the 24 bytes the first read asks for only 11, and the 0x1A at offset 3 ends the text before
// the limit matters.
TEST(ReadTextLimitTest, CountsOnlyTheBytesBeforeCtrlZ) {
  const TextRead read = read_bytes("abc\x1A" + std::string(20, 'z'), 10);
  EXPECT_EQ(read.status, ReadStatus::complete);
  EXPECT_EQ(read.text, "abc");
}

TEST(ReadTextPipeTest, StopsAtCtrlZWhileTheWriterStaysOpen) {
  std::array<int, 2> ends{-1, -1};
  ASSERT_EQ(pipe(ends.data()), 0);
  ASSERT_EQ(write(ends[1], "abc\x1Azz", 6), 6);
  // A further read would wait for the writer for ever.
  const TextRead read = read_text(ends[0], 1000);
  EXPECT_EQ(read.status, ReadStatus::complete);
  EXPECT_EQ(read.text, "abc");
  close(ends[0]);
  close(ends[1]);
}

TEST(ReadTextFailureTest, ReportsAReadError) {
  // A file opened for writing only cannot be read.
  const int write_only = open("/dev/null", O_WRONLY);  // NOLINT(*-vararg): the system's form
  ASSERT_GE(write_only, 0);
  EXPECT_EQ(read_text(write_only, 10).status, ReadStatus::failed);
  close(write_only);
}

// Opening a directory for reading succeeds; it is the read that fails.
TEST(ReadTextFailureTest, TellsADirectory) {
  const int directory = open(".", O_RDONLY);  // NOLINT(*-vararg): the system's form
  ASSERT_GE(directory, 0);
  EXPECT_EQ(read_text(directory, 10).status, ReadStatus::is_directory);
  close(directory);
}

}  // namespace
}  // namespace wexal
