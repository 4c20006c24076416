/*
 * Reads files built by group_file, or the 100-byte worked example, with read_calculator_file, and
 * checks the model, variables and problem that come back. Text data found this way goes on to
 * read_text_data, which splits it into cursor and body. Unreadable files are made by cutting,
 * lengthening or overwriting a sound one, so the message shows which check stopped the reading.
 * Variable data are views, so the strings behind them must outlive the comparisons.
 */
#include "ti89/file_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ti89/group_file.h"
#include "worked_example.h"

namespace wexal::ti89 {
namespace {

using namespace std::string_literals;
using wexal::test::worked_example_file;

std::string name_of(const NameField& field) { return std::string(name_in(field)); }

TEST(FileReaderTest, ReadsASingleTextFile) {
  const auto file = read_calculator_file(worked_example_file, "notes.89t");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->problem, "");
  EXPECT_EQ(file->model, Model::ti89);
  EXPECT_FALSE(file->group);
  ASSERT_EQ(file->variables.size(), 1U);
  const ReadVariable& read = file->variables[0];
  EXPECT_EQ(name_of(read.variable.folder), "main");
  EXPECT_EQ(name_of(read.variable.name), "notes");
  EXPECT_EQ(read.variable.type, text_type);
  // The single entry ends at 0x4C, size and mark end at 0x52 and the four lead bytes at 0x56,
  // where the 12 data bytes start; the checksum fills the last two of the 100 bytes.
  EXPECT_EQ(read.variable.data, worked_example_file.substr(0x56, 12));
  EXPECT_TRUE(read.checksum_ok);
  const TextData text = read_text_data(read.variable.data);
  EXPECT_EQ(text.problem, "");
  EXPECT_EQ(text.cursor, 1);
  // The body is what follows the size and cursor words, 12 - 4 = 8 bytes, and keeps the closing 00
  // E0.
  EXPECT_EQ(text.body, "\x20\x61\x62\x0D\x20\x63\x00\xE0"s);
}

TEST(FileReaderTest, ReadsAGroupBackInFolderOrder) {
  const std::string a = text_data(" a\0\xE0"s);
  const std::string b = text_data("Cb\0\xE0"s, 7);
  const std::vector<Variable> written = {
      {make_name_field("one"), make_name_field("a"), text_type, 0, a},
      {make_name_field("two"), make_name_field("prog"), 0x12, 2, b},
      {make_name_field("one"), make_name_field("b"), text_type, 0, b}};
  const std::string bytes = group_file(Model::ti92, written);
  const auto file = read_calculator_file(bytes, "class.92g");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->problem, "");
  EXPECT_TRUE(file->group);
  EXPECT_EQ(file->model, Model::ti92);
  ASSERT_EQ(file->variables.size(), 3U);
  // Written as a, prog, b: grouping by folder puts b second and prog third.
  const std::vector<std::string> expected = {"one\\a", "one\\b", "two\\prog"};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Variable& read = file->variables[i].variable;
    EXPECT_EQ(name_of(read.folder) + "\\" + name_of(read.name), expected[i]);
    EXPECT_TRUE(file->variables[i].checksum_ok);
  }
  EXPECT_EQ(file->variables[1].variable.data, b);
  EXPECT_EQ(file->variables[2].variable.type, 0x12);
  EXPECT_EQ(file->variables[2].variable.attribute, 2);
  EXPECT_EQ(read_text_data(file->variables[1].variable.data).cursor, 7);

  // One variable with its folder entry is a group too.
  const std::string one = group_file(Model::ti89, std::span(written).first(1));
  const auto group_of_one = read_calculator_file(one, "one.89g");
  ASSERT_TRUE(group_of_one);
  EXPECT_TRUE(group_of_one->group);
  EXPECT_EQ(group_of_one->variables.size(), 1U);
}

TEST(FileReaderTest, TellsTheModelBySignatureAndTheVoyageByItsExtension) {
  struct Case {
    std::string_view signature, name;
    Model model;
  };
  for (const Case& c : std::vector<Case>{{"**TI89**", "a.v2t", Model::ti89},
                                         {"**TI92P*", "a.9xt", Model::ti92p},
                                         {"**TI92P*", "a.txt", Model::ti92p},
                                         {"**TI92P*", "A.V2T", Model::v200},
                                         {"**TI92P*", "a.v2g", Model::v200},
                                         {"**TI92**", "a.92t", Model::ti92}}) {
    SCOPED_TRACE(c.name);
    // Ten bytes are short of a whole header, yet the model is told. The temporary string is gone
    // after this statement, so nothing that points into it may be checked below.
    const auto file = read_calculator_file(std::string(c.signature) + "\x01\x00"s, c.name);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->model, c.model);
  }
}

TEST(FileReaderTest, AnythingElseIsNoFileOfTheFamily) {
  for (const std::string& bytes :
       {""s, "**TI8"s, "notes about **TI89**"s, "**TI83F*\x1A\x0A"s, "**TI89* "s, "**ti89**"s}) {
    EXPECT_FALSE(read_calculator_file(bytes, "a.89t")) << bytes;
  }
  EXPECT_EQ(other_calculator("**TI83F*"), "TI-83 Plus or TI-84 Plus");
  EXPECT_EQ(other_calculator("**TI89**"), "");
}

// The worked example with `bytes` put at `at`.
std::string changed(std::size_t at, const std::string& bytes) {
  std::string file = worked_example_file;
  // As many bytes go out as come in, so the length stays 100 and the length check cannot hide the
  // field under test.
  return file.replace(at, bytes.size(), bytes);
}

TEST(FileReaderTest, RefusesWhatCannotBeRead) {
  struct Case {
    std::string bytes;
    std::string problem;
  };
  const std::string& good = worked_example_file;
  // With a count of 2 the size is looked for at 0x5C, amid the text, instead of 0x4C, so that case
  // leaves the number out. Offset 0x10 lies inside the header; 0x60 leaves room for the 4 lead
  // bytes and nothing more.
  const std::vector<Case> cases = {
      {good.substr(0, 0x20), "it ends inside its header, after 32 bytes"},
      {good.substr(0, 0x40), "it is cut short: it ends inside its list of 1 entries"},
      {good.substr(0, 99), "it is cut short: it has 99 of the 100 bytes its header gives"},
      {good + "\n", "it has 101 bytes, more than the 100 its header gives"},
      {changed(0x3A, "\x00\x00"s), "it holds no variable"},
      {changed(0x3A, "\x02\x00"s), "it is cut short: it has 100 of the "},
      {changed(0x50, "\x5A\xA5"s), "its header does not end with the mark A5 5A"},
      {changed(0x3C, "\x10\x00"s), "the data of the variable 1 of 1 is not where"},
      {changed(0x3C, "\x60\x00"s), "the data of the variable 1 of 1 is not where"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    const auto file = read_calculator_file(c.bytes, "notes.89t");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->problem.substr(0, c.problem.size()), c.problem);
  }
}

TEST(FileReaderTest, RefusesAGroupWhoseNextVariableLiesPastItsEnd) {
  // The first variable's data ends where the next one's begins: a crafted
  // entry must not make the reader look past the file.
  const std::string data = text_data(" a\0\xE0"s);
  const std::vector<Variable> written = {
      {make_name_field("one"), make_name_field("a"), text_type, 0, data},
      {make_name_field("one"), make_name_field("b"), text_type, 0, data}};
  std::string bytes = group_file(Model::ti89, written);
  const std::size_t second_entry = file_start_size + entry_size * 2;  // after the folder's
  // The first offset is just past the file; the second is so near 2^32 that adding 16 in 32 bits
  // would wrap to 0 and could pass for a place inside it.
  for (const std::size_t offset : {bytes.size() + 10, std::size_t{0xFFFFFFF0}}) {
    SCOPED_TRACE(offset);
    for (std::size_t i = 0; i < 4; ++i) {
      bytes[second_entry + i] = static_cast<char>((offset >> (8 * i)) & 0xFFU);
    }
    const auto file = read_calculator_file(bytes, "class.89g");
    ASSERT_TRUE(file);
    // The offset changed is b's, but the check fails at a, whose end is taken from it; a is number
    // 2 of 3 because the folder entry counts too.
    EXPECT_EQ(file->problem,
              "the data of the variable 2 of 3 is not where the file's list of variables puts it");
  }
}

TEST(FileReaderTest, AWrongChecksumIsToldByTheVariableNotRefused) {
  // 0x5B holds the letter a of the text; making it A lowers the byte sum by 0x20 while the stored
  // checksum stays.
  const auto file = read_calculator_file(changed(0x5B, "A"), "notes.89t");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->problem, "");
  ASSERT_EQ(file->variables.size(), 1U);
  EXPECT_FALSE(file->variables[0].checksum_ok);
}

TEST(FileReaderTest, ChecksATextsSizeWordAndEnd) {
  // The size word counts what follows it: 7 bytes less its own 2 give 5. In the last case the size
  // word 3 is right, but 5 bytes cannot hold both words and the two end bytes.
  EXPECT_EQ(read_text_data("\x00\x05\x00\x01\x20\x00\xE0"s).problem, "");
  EXPECT_EQ(read_text_data("\x00\x06\x00\x01\x20\x00\xE0"s).problem,
            "its size word gives 6 bytes, its data has 5");
  EXPECT_EQ(read_text_data("\x00\x05\x00\x01\x20\xE0\x00"s).problem,
            "its text does not end with the bytes 00 E0");
  EXPECT_EQ(read_text_data("\x00\x03\x00\x01\x20"s).problem,
            "its data is too short for a text: 5 bytes");
}

}  // namespace
}  // namespace wexal::ti89
