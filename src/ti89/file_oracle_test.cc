// The calculator files read and written by the format code, against
// libtifiles2, both ways, for every model: a mistake that the code and its
// own tests share cannot hide here.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ti89/file_reader.h"
#include "ti89/group_file.h"
#include "ti89/text_variable_file.h"
#include "tifiles_reader.h"

namespace wexal::ti89 {
namespace {

using namespace std::string_literals;
using wexal::test::TifilesEntry;

std::string name_of(const NameField& field) { return std::string(name_in(field)); }

// A body with every code in its lines, a command line's mark and a page
// break's, and a text with a cursor that is not at the start.
std::string every_code_body() {
  std::string body = " ";
  for (int code = 0; code < 256; ++code) {
    // A carriage return opens a new line, so the space that stands at a line's head follows it;
    // without that space, code 0x0E would stand in the mark's place. The loop thus adds 257 bytes,
    // not 256.
    body += code == '\r' ? "\r " : std::string(1, static_cast<char>(code));
  }
  // The s suffix takes the literal at its full length; as a plain C string it would end at \x00
  // and lose the last two bytes.
  return body + "\rCcommand\r\x0Cpage\r \x00\xE0"s;
}

const std::vector<TifilesEntry>& entries() {
  // Built once and handed out by reference, so both tests compare the same bytes. The folders
  // alternate, which gives the grouping something to move, and the first entry has to stay a text:
  // the single-variable checks take entry 0 and read it as one.
  static const std::vector<TifilesEntry> made = {
      {"main", "every", text_type, 0, text_data(every_code_body(), 300)},
      {"physics", "notes", text_type, 0, text_data(" ab\r c\0\xE0"s)},
      {"main", "prog", 0x12, 0, "\x00\x04\x01\x02\xE5\xDC"s},
      {"physics", "empty", text_type, 0, text_data("\0\xE0"s)},
  };
  return made;
}

class FileOracleTest : public testing::TestWithParam<ModelInfo> {
 protected:
  // A folder of each test's own: ctest runs them side by side.
  std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / folder_name();
  static std::string folder_name() {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    // A parameterised test's name has a '/' before its parameter. Left in, it would make two
    // nested folders, and TearDown would remove the inner one and leave the outer behind.
    std::replace(name.begin(), name.end(), '/', '-');
    return "oracle-" + name;
  }
  void SetUp() override { std::filesystem::create_directories(folder); }
  void TearDown() override { std::filesystem::remove_all(folder); }

  [[nodiscard]] std::string path(std::string_view extension) const {
    return (folder / ("file" + std::string(extension))).string();
  }
};

std::string contents(const std::string& path) {
  // Binary mode keeps carriage returns and line feeds as they are on any platform. A file that
  // does not open gives an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void expect_same(const std::vector<ReadVariable>& read, const std::vector<TifilesEntry>& expected) {
  // The sizes must agree before the loop, which indexes both lists with the same i.
  ASSERT_EQ(read.size(), expected.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    const Variable& variable = read[i].variable;
    EXPECT_EQ(name_of(variable.folder), expected[i].folder);
    EXPECT_EQ(name_of(variable.name), expected[i].name);
    EXPECT_EQ(variable.type, expected[i].type);
    EXPECT_EQ(variable.data, expected[i].data);
    EXPECT_TRUE(read[i].checksum_ok);
  }
}

// libtifiles2 groups the variables by folder, as a group file does.
std::vector<TifilesEntry> in_folder_order(std::vector<TifilesEntry> entries) {
  // The order within each part is kept: every, notes, prog, empty becomes every, prog, notes,
  // empty. This equals grouping by folder while there are two folders and main comes first; the
  // variables of a third would stay mixed with those of physics.
  std::stable_partition(entries.begin(), entries.end(),
                        [](const TifilesEntry& entry) { return entry.folder == "main"; });
  return entries;
}

TEST_P(FileOracleTest, ReadsWhatLibtifilesWrites) {
  const ModelInfo& model = GetParam();
  ASSERT_TRUE(wexal::test::write_with_tifiles(path(model.group_extension), std::string(model.value),
                                              entries()));
  // Held in a named string to the end of the test, because the variables read point into these
  // bytes; a temporary would leave them dangling.
  const std::string group_bytes = contents(path(model.group_extension));
  const auto group = read_calculator_file(group_bytes, "file" + std::string(model.group_extension));
  ASSERT_TRUE(group);
  EXPECT_EQ(group->problem, "");
  EXPECT_EQ(group->model, model.model);
  EXPECT_TRUE(group->group);
  expect_same(group->variables, in_folder_order(entries()));
  // 300 is 0x012C, two unlike bytes: taken in the wrong order it would come out as 11265.
  EXPECT_EQ(read_text_data(group->variables[0].variable.data).cursor, 300);

  const std::vector<TifilesEntry> one = {entries()[0]};
  ASSERT_TRUE(
      wexal::test::write_with_tifiles(path(model.text_extension), std::string(model.value), one));
  const std::string single_bytes = contents(path(model.text_extension));
  const auto single =
      read_calculator_file(single_bytes, "file" + std::string(model.text_extension));
  ASSERT_TRUE(single);
  EXPECT_EQ(single->problem, "");
  EXPECT_EQ(single->model, model.model);
  EXPECT_FALSE(single->group);
  expect_same(single->variables, one);
  const TextData text = read_text_data(single->variables[0].variable.data);
  EXPECT_EQ(text.problem, "");
  EXPECT_EQ(text.body, every_code_body());
}

void expect_read_back(const std::string& path, const ModelInfo& model,
                      const std::vector<TifilesEntry>& expected) {
  const auto read = wexal::test::read_with_tifiles(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->model, model.value);
  EXPECT_EQ(read->checksum, read->stored_checksum);
  ASSERT_EQ(read->entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(read->entries[i].folder, expected[i].folder);
    EXPECT_EQ(read->entries[i].name, expected[i].name);
    EXPECT_EQ(read->entries[i].type, expected[i].type);
    EXPECT_EQ(read->entries[i].data, expected[i].data);
  }
}

TEST_P(FileOracleTest, LibtifilesReadsWhatIsWritten) {
  const ModelInfo& model = GetParam();
  std::vector<Variable> variables;
  for (const TifilesEntry& entry : entries()) {
    // The variables keep the order of entries(), with the folders mixed, so group_file has to do
    // the grouping that the check below expects.
    variables.push_back({make_name_field(entry.folder), make_name_field(entry.name),
                         static_cast<std::uint8_t>(entry.type), 0, entry.data});
  }
  // The stream is a temporary, destroyed at the end of the statement; that flushes and closes the
  // file before expect_read_back opens it.
  std::ofstream(path(model.group_extension), std::ios::binary)
      << group_file(model.model, variables);
  expect_read_back(path(model.group_extension), model, in_folder_order(entries()));

  std::ofstream(path(model.text_extension), std::ios::binary)
      << variable_file(model.model, variables[0]);
  expect_read_back(path(model.text_extension), model, {entries()[0]});
}

// The value becomes the end of the test's name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Models, FileOracleTest, testing::ValuesIn(models),
                         [](const auto& info) { return std::string(info.param.value); });

}  // namespace
}  // namespace wexal::ti89
