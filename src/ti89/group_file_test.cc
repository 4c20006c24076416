/*
 * Compares the bytes group_file returns with a layout spelled out by hand, then checks what may
 * vary: the signature between models, and the entry count and name fields when folders and
 * variables share names. The sample texts are shared by the tests and given with a folder
 * interrupted by another, so the output order has to come from the grouping.
 */
#include "ti89/group_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wexal::ti89 {
namespace {

using namespace std::string_literals;

// Three texts in two folders, given out of folder order.
const std::string abc_data = "\x00\x0A\x00\x01\x20\x61\x62\x0D\x20\x63\x00\xE0"s;
const std::string xyz_data = "\x00\x06\x00\x01\x20\x71\x00\xE0"s;
const std::string def_data = "\x00\x06\x00\x01\x43\x71\x00\xE0"s;
// The entries refer to the three strings above, so those must be defined, and thus initialized,
// first.
const std::vector<Variable> three = {
    {make_name_field("main"), make_name_field("abc"), text_type, 0, abc_data},
    {make_name_field("other"), make_name_field("xyz"), text_type, 0, xyz_data},
    {make_name_field("main"), make_name_field("def"), text_type, 0, def_data},
};

// The literals break before abc and def because those letters are hex digits and would be taken
// into the \x00 ahead of them. Checksums are byte sums, low byte first: abc's data adds up to
// 0x025E, stored as 5E 02. The size is 0x92 + 18 + 14 + 14 = 0xC0.
TEST(GroupFileTest, MatchesTheLayoutTheLinkSoftwareWrites) {
  // As libtifiles2 writes these three for a TI-92 Plus, but for the comment.
  const std::string expected = "**TI92P*\x01\x00main\0\0\0\0Created with Wexal"s +
                               std::string(22, '\0') +
                               "\x05\x00"
                               "\x92\x00\x00\x00main\0\0\0\0\x1F\x00\x02\x00"
                               "\x92\x00\x00\x00"
                               "abc\0\0\0\0\0\x0B\x00\x00\x00"
                               "\xA4\x00\x00\x00"
                               "def\0\0\0\0\0\x0B\x00\x00\x00"
                               "\xB2\x00\x00\x00other\0\0\0\x1F\x00\x01\x00"
                               "\xB2\x00\x00\x00xyz\0\0\0\0\0\x0B\x00\x00\x00"
                               "\xC0\x00\x00\x00\xA5\x5A"
                               "\x00\x00\x00\x00"s +
                               abc_data + "\x5E\x02\x00\x00\x00\x00"s + def_data +
                               "\x9B\x01\x00\x00\x00\x00"s + xyz_data + "\x78\x01"s;
  EXPECT_EQ(group_file(Model::ti92p, three), expected);
}

TEST(GroupFileTest, ModelsDifferOnlyInTheSignature) {
  const std::string ti89 = group_file(Model::ti89, three);
  for (const ModelInfo& info : models) {
    SCOPED_TRACE(info.value);
    const std::string file = group_file(info.model, three);
    EXPECT_EQ(file.substr(0, 8), info.signature);
    EXPECT_EQ(file.substr(8), ti89.substr(8));
  }
}

TEST(GroupFileTest, AFolderNamedLikeAVariableIsStillItsOwnFolder) {
  const std::vector<Variable> variables = {
      {make_name_field("abc"), make_name_field("abc"), text_type, 0, xyz_data},
      {make_name_field("abcdefgh"), make_name_field("abcdefgh"), text_type, 0, xyz_data}};
  const std::string file = group_file(Model::ti89, variables);
  // Two folders of one variable each make four entries. The second folder's entry starts at 0x3C +
  // 2 * 16 = 0x5C and its name four bytes later, at 0x60; eight letters fill the field, so the
  // type follows with no zero between.
  ASSERT_EQ(file[0x3A], 4);
  EXPECT_EQ(file.substr(0x40, 9), "abc\0\0\0\0\0\x1F"s);
  EXPECT_EQ(file.substr(0x60, 9), "abcdefgh\x1F"s);
  EXPECT_EQ(file.size(), 0x42 + 4 * 16 + 2 * (xyz_data.size() + 6));
}

}  // namespace
}  // namespace wexal::ti89
