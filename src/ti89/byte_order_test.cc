#include "ti89/byte_order.h"

#include <gtest/gtest.h>

#include <string>

namespace wexal::ti89 {
namespace {

TEST(ByteOrderTest, PutsEachByteInItsFieldOrder) {
  std::string out(12, '-');
  char* end = put_word_le(out.data(), 0x1234);
  end = put_word_be(end, 0x1234);
  end = put_long_le(end, 0x89ABCDEF);
  end = put_byte(end, 0xFF);
  end = put_bytes(end, "ab");
  EXPECT_EQ(end, out.data() + 11);
  EXPECT_EQ(out,
            "\x34\x12\x12\x34\xEF\xCD\xAB\x89\xFF"
            "ab-");
}

}  // namespace
}  // namespace wexal::ti89
