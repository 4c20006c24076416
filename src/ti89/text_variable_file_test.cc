/*
 * Checks the bytes of finished single-variable files, the cutting and filling of names, and the
 * 16-bit checksum. The file tests pass plain text through file_of, which encodes it into a body
 * and wraps that body, then look at fixed offsets in the result. The checksum table instead takes
 * bodies already encoded, with their size given by hand.
 */
#include "ti89/text_variable_file.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "ti89/text_body.h"
#include "worked_example.h"

namespace wexal::ti89 {
namespace {

using namespace std::string_literals;

using wexal::test::worked_example_file;

// The file for `text`, named as the worked example's.
std::string file_of(std::string_view text, const NameField& folder = make_name_field("main"),
                    const NameField& variable = make_name_field("notes")) {
  return text_variable_file(folder, variable, encode_text_body(std::string(text)).value());
}

TEST(TextVariableFileTest, MatchesTheWorkedExampleByteForByte) {
  EXPECT_EQ(file_of(wexal::test::worked_example_input), worked_example_file);
}

TEST(TextVariableFileTest, EmptyInputGivesA95ByteFile) {
  // 82 bytes come before the data; the lead (4), size word (2), cursor (2), body (3) and checksum
  // (2) make 95.
  const std::string image = file_of("");
  ASSERT_EQ(image.size(), 95U);
  EXPECT_EQ(image.substr(0x4C, 4), "\x5F\x00\x00\x00"s);
  // After the mark come four zero bytes, then the size 5, high byte first: cursor word plus body.
  // The checksum is low byte first: 5 + 1 + 0x20 + 0xE0 = 0x0106.
  EXPECT_EQ(image.substr(0x50), "\xA5\x5A\x00\x00\x00\x00\x00\x05\x00\x01\x20\x00\xE0\x06\x01"s);
}

TEST(TextVariableFileTest, LargestBodyFillsTheSizeFields) {
  // One line of 65,530 bytes: its blank and the end mark make 65,533.
  const std::string image = file_of(std::string(max_text_body_size - 3, 'x'));
  ASSERT_EQ(image.size(), 65625U);
  // The file size takes four bytes, low byte first: 65,625 is 0x00010059.
  EXPECT_EQ(image.substr(0x4C, 4), "\x59\x00\x01\x00"s);
  EXPECT_EQ(image.substr(0x56, 2), "\xFF\xFF");
}

TEST(TextVariableFileTest, EightByteNamesFillTheirFields) {
  const std::string image = file_of("", make_name_field("abcdefghij"), make_name_field("exactly8"));
  EXPECT_EQ(image.substr(0x0A, 8), "abcdefgh");
  // This text directly follows the folder field, so a ninth name byte or a terminating zero would
  // show here.
  EXPECT_EQ(image.substr(0x12, 18), "Created with Wexal");
  EXPECT_EQ(image.substr(0x40, 9), "exactly8\x0B");
}

TEST(NameFieldTest, CutsAndZeroFills) {
  EXPECT_EQ(std::string_view(make_name_field("").data(), 8), std::string(8, '\0'));
  EXPECT_EQ(std::string_view(make_name_field("abc").data(), 8), "abc\0\0\0\0\0"s);
  EXPECT_EQ(std::string_view(make_name_field("twelve bytes").data(), 8), "twelve b");
}

struct ChecksumCase {
  std::string body;
  // Cursor word plus body, without the size word itself: 2 + 8 = 10 in the first row.
  std::uint16_t variable_size;
  std::uint16_t checksum;
};

class TextChecksumTest : public testing::TestWithParam<ChecksumCase> {};

TEST_P(TextChecksumTest, SumsSizeCursorAndBody) {
  EXPECT_EQ(text_checksum(GetParam().body, GetParam().variable_size), GetParam().checksum);
}

INSTANTIATE_TEST_SUITE_P(Bodies, TextChecksumTest,
                         testing::Values(ChecksumCase{" ab\r c\x00\xE0"s, 10, 0x025E},
                                         ChecksumCase{" \x00\xE0"s, 5, 0x0106},
                                         ChecksumCase{" ab\r c\r \x00\xE0"s, 12, 0x028D},
                                         // Bytes count unsigned: 0x80 adds 128, not -128.
                                         ChecksumCase{" a\tb\x80\x00\xE0"s, 9, 0x0256},
                                         // Both bytes of the size count: 0x025D adds 2 + 0x5D, and
                                         // the sum of 73,552 wraps to 8,016.
                                         ChecksumCase{" "s + std::string(600, 'z') + "\x00\xE0"s,
                                                      605, 0x1F50}));

}  // namespace
}  // namespace wexal::ti89
