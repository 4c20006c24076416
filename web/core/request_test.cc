/*
 * Builds requests byte by byte with `field` and reads them back through `Request`, both whole and
 * cut at each possible length. The strings holding the bytes are kept in variables, since a
 * `Request` only points into them.
 */
#include "request.h"

#include <gtest/gtest.h>

#include <string>

namespace wexal::web {
namespace {

using namespace std::string_literals;

// Writes the size low byte first, as the constructor reads it: a value of 6 bytes gets 06 00 00
// 00.
std::string field(std::string_view name, std::string_view value) {
  std::string size(4, '\0');
  for (std::size_t i = 0; i < 4; ++i) {
    size[i] = static_cast<char>((value.size() >> (8 * i)) & 0xFFU);
  }
  return std::string(name) + '\0' + size + std::string(value);
}

TEST(RequestTest, ReadsNamedFieldsOfAnyBytesAndRepeatedOnesInOrder) {
  const std::string bytes = field("op", "group") + field("label", "a.txt") +
                            field("file", "\0\x1A\xFF"s) + field("label", "b.txt") +
                            field("whole", "70000") + field("file", "") + field("fresh", "1");
  const Request request(bytes);
  EXPECT_EQ(request.text("op"), "group");
  // Two fields have this name; `text` gives the first. The s suffix keeps the leading NUL in the
  // literal.
  EXPECT_EQ(request.text("file"), "\0\x1A\xFF"s);
  EXPECT_EQ(request.all("label"), (std::vector<std::string_view>{"a.txt", "b.txt"}));
  // The second one is empty and still counts.
  EXPECT_EQ(request.all("file").size(), 2U);
  EXPECT_EQ(request.number("whole"), 70000U);
  EXPECT_TRUE(request.flag("fresh"));
  EXPECT_FALSE(request.flag("missing"));
  EXPECT_EQ(request.text("missing"), "");
  EXPECT_EQ(request.number("missing"), 0U);
}

TEST(RequestTest, StopsAtAFieldCutShort) {
  const std::string whole = field("op", "convert") + field("text", "abcdef");
  // The field "text" comes last, so every cut leaves it incomplete or absent.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    const Request request(std::string_view(whole).substr(0, cut));
    EXPECT_EQ(request.text("text"), "") << cut;
  }
  EXPECT_EQ(Request(whole).text("text"), "abcdef");
}

}  // namespace
}  // namespace wexal::web
