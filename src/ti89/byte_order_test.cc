/*
 * Checks the writers against literal bytes, then the readers against values the writers put, with
 * bytes above 0x7F among them.
 */
#include "ti89/byte_order.h"

#include <gtest/gtest.h>

#include <string>

namespace wexal::ti89 {
namespace {

TEST(ByteOrderTest, PutsEachByteInItsFieldOrder) {
  // The leading "-" shows that the writers append, and puts the later fields at odd offsets.
  std::string out = "-";
  put_word_le(out, 0x1234);
  put_word_be(out, 0x1234);
  put_long_le(out, 0x89ABCDEF);
  put_byte(out, 0xFF);
  EXPECT_EQ(out, "-\x34\x12\x12\x34\xEF\xCD\xAB\x89\xFF");
}

TEST(ByteOrderTest, ReadsBackWhatWasPut) {
  std::string out = "-";
  put_word_le(out, 0x1234);
  put_word_be(out, 0xFEDC);
  put_long_le(out, 0x89ABCDEF);
  EXPECT_EQ(get_byte(out, 0), '-');
  EXPECT_EQ(get_word_le(out, 1), 0x1234);
  EXPECT_EQ(get_word_be(out, 3), 0xFEDC);
  EXPECT_EQ(get_long_le(out, 5), 0x89ABCDEFU);
}

}  // namespace
}  // namespace wexal::ti89
