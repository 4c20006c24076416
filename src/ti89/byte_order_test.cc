#include "ti89/byte_order.h"

#include <gtest/gtest.h>

#include <string>

namespace wexal::ti89 {
namespace {

TEST(ByteOrderTest, PutsEachByteInItsFieldOrder) {
  std::string out = "-";
  put_word_le(out, 0x1234);
  put_word_be(out, 0x1234);
  put_long_le(out, 0x89ABCDEF);
  put_byte(out, 0xFF);
  EXPECT_EQ(out, "-\x34\x12\x12\x34\xEF\xCD\xAB\x89\xFF");
}

}  // namespace
}  // namespace wexal::ti89
