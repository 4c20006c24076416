#include "derive_names.h"

#include <gtest/gtest.h>

#include <string>

namespace wexal {
namespace {

struct NamesCase {
  const char* input_path;
  const char* folder;
  const char* output_path;
  const char* variable_name;
};

class DeriveNamesTest : public testing::TestWithParam<NamesCase> {};

TEST_P(DeriveNamesTest, GivesOutputPathAndVariableName) {
  const NamesCase& c = GetParam();
  const DerivedNames names = derive_names(c.input_path, c.folder, utf8_or_bytes(c.input_path));
  EXPECT_TRUE(names.output_path.starts_with(names.directory));
  EXPECT_TRUE(std::string_view(c.input_path).starts_with(names.directory));
  EXPECT_EQ(names.output_path, c.output_path);
  EXPECT_EQ(names.variable_name, c.variable_name);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DeriveNamesTest,
    testing::Values(
        // The last separator of any kind ends the directory part; a colon
        // keeps a drive prefix in front of the output name.
        NamesCase{R"(C:\docs\notes.txt)", "main", R"(C:\docs\main.notes.89t)", "notes"},
        NamesCase{"drive:name.txt", "main", "drive:main.name.89t", "name"},
        NamesCase{"C:notes.txt", "main", "C:main.notes.89t", "notes"},
        NamesCase{R"(C:/x\y/z.txt)", "main", R"(C:/x\y/main.z.89t)", "z"},
        NamesCase{R"(C:/x/y\z.txt)", "main", R"(C:/x/y\main.z.89t)", "z"},
        NamesCase{R"(..\x.txt)", "main", R"(..\main.x.89t)", "x"},
        NamesCase{"/abs/dir/notes.txt", "main", "/abs/dir/main.notes.89t", "notes"},
        // Only the file name's last dot ends the base name.
        NamesCase{"a/b.c.txt", "main", "a/main.b.c.89t", "b.c"},
        NamesCase{"notes", "main", "main.notes.89t", "notes"},
        NamesCase{R"(old.dir\readme)", "main", R"(old.dir\main.readme.89t)", "readme"},
        NamesCase{"old.dir/readme", "main", "old.dir/main.readme.89t", "readme"},
        NamesCase{"name.", "main", "main.name.89t", "name"},
        // The cut to 8 bytes may end in a dot, next to the one of ".89t".
        NamesCase{"verylongname.txt", "main", "main.verylong.89t", "verylong"},
        NamesCase{"archive.tar.gz", "main", "main.archive..89t", "archive."},
        NamesCase{"exactly8.txt", "abcdefgh", "abcdefgh.exactly8.89t", "exactly8"},
        // Bytes pass unchanged: case, spaces, bytes above 0x7F.
        NamesCase{"Notes.TXT", "main", "main.Notes.89t", "Notes"},
        NamesCase{"my notes.txt", "main", "main.my notes.89t", "my notes"},
        NamesCase{"caf\xC3\xA9.txt", "main", "main.caf\xC3\xA9.89t", "caf\xC3\xA9"},
        // The cut keeps whole UTF-8 characters; other bytes are cut as bytes.
        NamesCase{"abcdefg\xC3\xA9.txt", "main", "main.abcdefg.89t", "abcdefg"},
        NamesCase{"abcdefg\xE9h.txt", "main", "main.abcdefg\xE9.89t", "abcdefg\xE9"},
        NamesCase{"notes.txt", "", ".notes.89t", "notes"},
        // Nothing to name the variable after: the caller refuses these.
        NamesCase{".profile", "main", "main..89t", ""},
        NamesCase{"dir/.txt", "main", "dir/main..89t", ""},
        NamesCase{"dir/", "main", "dir/main..89t", ""}, NamesCase{"", "main", "main..89t", ""}));

TEST(DeriveNamesTest, KeepsADirectoryPartOfAnyLength) {
  const std::string directory = std::string(300, 'd') + "/";
  const DerivedNames names = derive_names(directory + "notes.txt", "main", single_byte);
  EXPECT_EQ(names.output_path, directory + "main.notes.89t");
}

}  // namespace
}  // namespace wexal
