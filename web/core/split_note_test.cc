#include "split_note.h"

#include <gtest/gtest.h>

#include <string>

#include "ti89/text_body.h"

namespace wexal::web {
namespace {

// The parts joined again: a line end between two, except after a part
// that ends inside a line (`cut_after`).
std::string joined(const std::vector<std::string>& parts, const std::vector<bool>& cut_after) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    text += parts[i];
    text += i + 1 < parts.size() && !cut_after[i] ? "\n" : "";
  }
  return text;
}

std::size_t body_size(const std::string& part) {
  return ti89::text_body_layout(ti89::encode_utf8(part).codes).size;
}

struct SplitCase {
  const char* name;
  std::string text;
  std::vector<std::size_t> part_sizes;  // in bytes of text
  std::vector<bool> cut_after;
};

class SplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, GivesPartsThatFitAndJoinToTheText) {
  const SplitCase& c = GetParam();
  const std::vector<std::string> parts = split_text(c.text);
  std::vector<std::size_t> sizes;
  for (const std::string& part : parts) {
    sizes.push_back(part.size());
    EXPECT_LE(body_size(part), ti89::max_text_body_size);
  }
  EXPECT_EQ(sizes, c.part_sizes);
  EXPECT_EQ(joined(parts, c.cut_after), c.text);
}

// Not braces: they would make a string of the two characters.
std::string line(std::size_t size, char c = 'a') {
  return std::string(size, c);  // NOLINT(modernize-return-braced-init-list)
}

// A body holds 65,533 bytes: one line of 65,530 characters, or lines whose
// characters and two bytes each add up to 65,532.
INSTANTIATE_TEST_SUITE_P(
    Texts, SplitTest,
    testing::Values(
        SplitCase{"WholeLinesAsManyAsFit",
                  line(30000) + "\n" + line(35528) + "\n" + line(10),
                  {30000 + 1 + 35528, 10},
                  {false}},
        SplitCase{"ALineOneByteOverGoesToTheNextPart",
                  line(30000) + "\n" + line(35529) + "\n" + line(10),
                  {30000, 35529 + 1 + 10},
                  {false}},
        SplitCase{"ALongLineIsCutAtTheLimit", line(65530) + line(100, 'b'), {65530, 100}, {true}},
        SplitCase{
            "ACutFallsBetweenCharacters", line(65529) + "\xCF\x80\xCF\x80", {65529 + 2, 2}, {true}},
        SplitCase{"ALongLineBetweenShortOnes",
                  "one\n" + line(70000) + "\ntwo",
                  {3, 65530, 4470 + 1 + 3},
                  {false, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// A file made on Windows: every part ends with its last line, not with a
// line end.
TEST(SplitTest, TakesACrLfForOneLineEnd) {
  const std::string text = line(30000) + "\r\n" + line(30000) + "\r\n" + line(30000) + "\r\nend";
  const std::vector<std::string> parts = split_text(text);
  ASSERT_EQ(parts.size(), 2U);
  EXPECT_EQ(parts[0], line(30000) + "\n" + line(30000));
  EXPECT_EQ(parts[1], line(30000) + "\nend");
}

TEST(SplitTest, CountsWhatEachCharacterBecomes) {
  // ½ becomes the three codes 1/2: each takes three bytes of the body.
  const std::string half = "\xC2\xBD";
  ti89::CompatibilityForms forms{{half, "1/2"}};
  std::string text;
  for (int i = 0; i < 30000; ++i) {
    text += half;
  }
  const std::vector<std::string> parts = split_text(text, forms);
  ASSERT_EQ(parts.size(), 2U);
  EXPECT_EQ(parts[0].size(), 2U * (65530 / 3));
  EXPECT_EQ(parts[0] + parts[1], text);
}

}  // namespace
}  // namespace wexal::web
