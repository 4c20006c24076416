#include "change_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wexal::web {
namespace {

TEST(ChangeListTest, ListsEachCharacterOnceWithItsCountAndFirstLines) {
  // “ on lines 1, 2, 2 and 4 to 8; 😀 once; the byte 0xE9 once.
  const std::string text =
      "\u201Ca\n\u201Cb\u201C\n\n\u201C\n\u201C\n\u201C\n\u201C\n\u201C \U0001F600 \xE9";
  const std::vector<ChangeEntry> changes = list_changes(ti89::encode_utf8(text));
  ASSERT_EQ(changes.size(), 3U);
  EXPECT_EQ(changes[0].shown, "\u201C");
  EXPECT_EQ(changes[0].code, "U+201C");
  EXPECT_EQ(changes[0].became, "\"");
  EXPECT_EQ(changes[0].count, 8U);
  EXPECT_EQ(changes[0].lines, (std::vector<std::size_t>{1, 2, 4, 5, 6}));
  EXPECT_EQ(changes[1].code, "U+1F600");
  EXPECT_EQ(changes[1].lines, std::vector<std::size_t>{8});
  EXPECT_EQ(changes[2].shown, "");
  EXPECT_EQ(changes[2].code, "the byte 0xE9, which is not UTF-8,");
  EXPECT_EQ(changes[2].became, "?");
}

TEST(ChangeListTest, NamesWhatWouldNotShow) {
  // A line separator would break the list; a lone combining mark would sit
  // on its neighbour; a no-break space looks like a space. A letter with a
  // mark shows as itself.
  const std::vector<ChangeEntry> changes =
      list_changes(ti89::encode_utf8("a\u2028b \u0301 \u00A0 x\u0304 \u00B5 \u03BC"));
  ASSERT_EQ(changes.size(), 5U);
  EXPECT_EQ(changes[0].shown, "line separator");
  EXPECT_EQ(changes[1].shown, "a combining mark");
  EXPECT_EQ(changes[2].shown, "no-break space");
  EXPECT_EQ(changes[2].became, " ");
  EXPECT_EQ(changes[3].shown, "x\u0304");
  EXPECT_EQ(changes[3].became, "x\u0305");
  EXPECT_EQ(changes[4].shown, "\u03BC");
  EXPECT_EQ(changes[4].became, "\u00B5");
}

}  // namespace
}  // namespace wexal::web
