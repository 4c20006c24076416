/*
 * Builds single-variable files in memory, passes them to group_page and checks the group file, its
 * download name and the messages when names clash. file_of makes each input, and one test reads
 * the group back with read_calculator_file to compare model, folder and data. The clash test fixes
 * the exact wording and the order of the suggestions, so a change to either in group_page must be
 * made here too.
 */
#include "group_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ti89/file_reader.h"
#include "ti89/text_body.h"
#include "ti89/text_variable_file.h"

namespace wexal::web {
namespace {

// GroupNote holds only views, so a test must keep the returned string in a variable as long as its
// notes are used.
std::string file_of(std::string_view folder, std::string_view name, std::string_view text) {
  return ti89::text_variable_file(ti89::make_name_field(folder), ti89::make_name_field(name),
                                  ti89::encode_text_body(std::string(text)).value());
}

TEST(GroupPageTest, PutsEveryNoteInOneFileForTheModel) {
  const std::string a = file_of("main", "a", "first");
  const std::string b = file_of("math", "b", "second");
  const std::vector<GroupNote> notes = {{"a.txt", a}, {"b.89t", b}};
  const GroupResult result = group_page(notes, ti89::Model::v200);
  ASSERT_TRUE(result.problems.empty());
  // The folders main and math differ, so the name falls back to notes.
  EXPECT_EQ(result.download_name, "notes.v2g");
  const auto read = ti89::read_calculator_file(result.file, result.download_name);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->model, ti89::Model::v200);
  ASSERT_EQ(read->variables.size(), 2U);
  // Skips the 0x56 bytes before the data and, with 0x58 taken off the length, the 2 bytes after
  // it.
  EXPECT_EQ(read->variables[0].variable.data, a.substr(0x56, a.size() - 0x58));
  EXPECT_EQ(read->variables[1].variable.data, b.substr(0x56, b.size() - 0x58));
  EXPECT_EQ(read->variables[1].variable.folder, ti89::make_name_field("math"));
}

TEST(GroupPageTest, IsNamedAfterItsOneFolder) {
  const std::string a = file_of("math", "a", "");
  const std::string b = file_of("math", "b", "");
  const std::vector<GroupNote> notes = {{"a.txt", a}, {"b.txt", b}};
  EXPECT_EQ(group_page(notes, ti89::Model::ti89).download_name, "math.89g");
  EXPECT_EQ(group_page(notes, ti89::Model::ti92).download_name, "math.92g");
}

TEST(GroupPageTest, NamesEveryPairOfNotesTheCalculatorWouldTakeForOne) {
  const std::string a = file_of("main", "notes", "one");
  const std::string b = file_of("main", "other", "two");
  const std::string c = file_of("main", "NOTES", "three");
  const std::string d = file_of("main", "Other", "four");
  const std::vector<GroupNote> notes = {
      {"notes.txt", a}, {"other.txt", b}, {"NOTES.TXT", c}, {"Other.89t", d}};
  // Pairs come in the order of their first note, and the problem spells the name as the second
  // note has it, NOTES. The first note is given notes2, so NOTES gets NOTES3: a difference in case
  // does not make a name free.
  const GroupResult result = group_page(notes, ti89::Model::ti89);
  EXPECT_EQ(result.problems,
            (std::vector<std::string>{
                "notes.txt and NOTES.TXT would both be main\\NOTES on the calculator: give one "
                "another name",
                "other.txt and Other.89t would both be main\\Other on the calculator: give one "
                "another name"}));
  EXPECT_EQ(result.file, "");
  // Each line says what it clashes with, and a free name for each, none
  // another's nor one a note has.
  EXPECT_EQ(result.clashes,
            (std::vector<std::string>{
                "NOTES.TXT would be main\\notes on the calculator too: rename this note, to "
                "notes2 for example",
                "Other.89t would be main\\other on the calculator too: rename this note, to "
                "other2 for example",
                "notes.txt would be main\\NOTES on the calculator too: rename this note, to "
                "NOTES3 for example",
                "other.txt would be main\\Other on the calculator too: rename this note, to "
                "Other3 for example"}));
  const std::string taken = file_of("main", "notes2", "");
  const std::string long_name = file_of("main", "chapter1", "");
  const std::vector<GroupNote> more = {{"a", a},         {"b", c},         {"c", taken},
                                       {"d", long_name}, {"e", long_name}, {"f", long_name}};
  // The first note skips notes2, which the third has, and gets notes3; the second then gets
  // NOTES4. The third clashes with none and gets an empty string. chapter1 already has 8 codes, so
  // its last one gives way to the number.
  const GroupResult numbered = group_page(more, ti89::Model::ti89);
  EXPECT_EQ(numbered.free_names,
            (std::vector<std::string>{"notes3", "NOTES4", "", "chapter2", "chapter3", "chapter4"}));
  EXPECT_EQ(numbered.clashes[3],
            "e and f would all be main\\chapter1 on the calculator too: rename this note, to "
            "chapter2 for example");
  // The same name in two folders is two variables.
  const std::string e = file_of("other", "notes", "four");
  const std::vector<GroupNote> apart = {{"notes.txt", a}, {"other/notes.txt", e}};
  EXPECT_TRUE(group_page(apart, ti89::Model::ti89).problems.empty());
}

TEST(GroupPageTest, TakesTheNameTypedWithWhatNoSystemTakesInANameReplaced) {
  const std::string a = file_of("math", "a", "");
  const std::vector<GroupNote> notes = {{"a.txt", a}};
  // The empty name falls back to the folder. The nine refused characters and the tab each become
  // one underscore; the two bytes of é stay.
  for (const auto& [typed, name] : std::vector<std::pair<std::string, std::string>>{
           {"", "math.89g"},
           {"class 2b", "class 2b.89g"},
           {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j.89g"},
           {"tab\there", "tab_here.89g"},
           {"physique é", "physique é.89g"}}) {
    EXPECT_EQ(group_page(notes, ti89::Model::ti89, typed).download_name, name) << typed;
  }
}

}  // namespace
}  // namespace wexal::web
