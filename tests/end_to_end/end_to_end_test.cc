// Runs the built wexal on real files in a temporary folder, compares the
// bytes it writes, and reads every output back with libtifiles2.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "wexal_run.h"
#include "worked_example.h"

namespace wexal::test {
namespace {

using test::PrintTo;  // NOLINT(misc-unused-using-decls): names table rows in test output

using namespace std::string_literals;

std::string repeat(const std::string& piece, std::size_t times) {
  std::string result;
  for (std::size_t i = 0; i < times; ++i) {
    result += piece;
  }
  return result;
}

class EndToEndTest : public WexalTest {};

TEST_F(EndToEndTest, ConvertsTheWorkedExampleByteForByte) {
  write_file(work_ / "notes.txt", worked_example_input);
  convert({"notes.txt"});
  EXPECT_EQ(files_in(work_), (std::set<std::string>{"notes.txt", "main.notes.89t"}));
  EXPECT_EQ(read_file(work_ / "main.notes.89t"), worked_example_file);
  expect_text_variable(work_ / "main.notes.89t", "main", "notes", " ab\r c\x00\xE0"s);
}

TEST_F(EndToEndTest, ReplacesAnExistingOutput) {
  write_file(work_ / "notes.txt", "");
  write_file(work_ / "main.notes.89t", std::string(500, 'x'));
  convert({"notes.txt"});
  expect_text_variable(work_ / "main.notes.89t", "main", "notes", " \x00\xE0"s);
}

struct LinesCase {
  const char* name;
  std::string input;
  std::string body;
};

class LinesTest : public EndToEndTest, public testing::WithParamInterface<LinesCase> {};

TEST_P(LinesTest, EncodesTheInputsLines) {
  write_file(work_ / "notes.txt", GetParam().input);
  convert({"notes.txt"});
  expect_text_variable(work_ / "main.notes.89t", "main", "notes", GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, LinesTest,
    testing::Values(LinesCase{"Empty", "", " \x00\xE0"s},
                    LinesCase{"NoLineEnd", "abc", " abc\x00\xE0"s},
                    LinesCase{"FinalLineFeed", "abc\n", " abc\r \x00\xE0"s},
                    LinesCase{"SingleLineFeed", "\n", " \r \x00\xE0"s},
                    LinesCase{"CrLf", "ab\r\nc\r\n", " ab\r c\r \x00\xE0"s},
                    LinesCase{"LoneCr", "a\rb", " a\rb\x00\xE0"s},
                    LinesCase{"LoneCrAmongPairs", "a\r\nb\rc\r\n", " a\r b\rc\r \x00\xE0"s},
                    LinesCase{"CrCrLf", "a\r\r\nb", " a\r\r b\x00\xE0"s},
                    LinesCase{"CtrlZInside",
                              "ab\x1A"
                              "cd\nef",
                              " ab\x00\xE0"s},
                    LinesCase{"CtrlZLast", "ab\nc\x1A", " ab\r c\x00\xE0"s},
                    LinesCase{"RawBytes", "\0\t\x7F\x80\xFF"s, " \0\t\x7F\x80\xFF\x00\xE0"s},
                    LinesCase{"LongLine", std::string(600, 'z'),
                              " " + std::string(600, 'z') + "\x00\xE0"s},
                    LinesCase{"LargestBody", std::string(65530, 'a'),
                              " " + std::string(65530, 'a') + "\x00\xE0"s},
                    LinesCase{"LargestBodyOfLineFeeds", std::string(32765, '\n'),
                              " " + repeat("\r ", 32765) + "\x00\xE0"s}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  int exit_code;
  std::string out;
  const char* not_on_windows = nullptr;  // why the case cannot exist there
};

// Each refusal prints its message, writes nothing to standard error, and
// leaves the folder as it was.
class FailureTest : public EndToEndTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, PrintsItsMessageAndCreatesNothing) {
  if (on_windows() && GetParam().not_on_windows != nullptr) {
    GTEST_SKIP() << GetParam().not_on_windows;
  }
  write_file(work_ / "notes.txt", "ab\nc");
  write_file(work_ / ".profile", "x");
  fs::create_directory(work_ / "sub");
  const std::set<std::string> before = files_in(work_);

  const Outcome result = run(GetParam().args);
  EXPECT_EQ(result.exit_code, GetParam().exit_code);
  EXPECT_EQ(result.out, GetParam().out);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(files_in(work_), before);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, FailureTest,
    testing::Values(
        FailureCase{"NoArgument", {}, 1, usage_text},
        FailureCase{"ThreeArguments", {"notes.txt", "main", "x"}, 1, usage_text},
        FailureCase{"OptionLikeArgument", {"-h"}, 2, "\n-h couldn't be opened\n"},
        FailureCase{"MissingInput", {"missing.txt"}, 2, "\nmissing.txt couldn't be opened\n"},
        FailureCase{"EmptyPath", {""}, 2, "\n couldn't be opened\n"},
        FailureCase{"Directory", {"sub"}, 2, "\nsub couldn't be opened\n"},
        FailureCase{"DirectoryWithSlash", {"sub/"}, 2, "\nsub/ couldn't be opened\n"},
        FailureCase{"EndlessInput",
                    {"/dev/zero"},
                    5,
                    "\n/dev/zero is too long for a TI-89 text variable\n",
                    "Windows has no endless device such as /dev/zero"},
        FailureCase{
            "FolderClimbsOut", {"notes.txt", "../../x"}, 7, "\n../../x can't be a folder name\n"},
        FailureCase{
            "FolderWithBackslash", {"notes.txt", "a\\b"}, 7, "\na\\b can't be a folder name\n"},
        FailureCase{"FolderWithColon", {"notes.txt", "c:"}, 7, "\nc: can't be a folder name\n"},
        // The folder is checked before the input is even opened.
        FailureCase{
            "FolderBeforeInput", {"missing.txt", "a/b"}, 7, "\na/b can't be a folder name\n"},
        FailureCase{"DotFile", {".profile"}, 7, "\n.profile gives no variable name\n"},
        // A name must not retitle or clear the terminal it is shown on.
        FailureCase{"ControlCharactersInTheFile",
                    {"\x1B]0;TITLE\a\x1B[2Jx.txt"},
                    2,
                    "\n?]0;TITLE??[2Jx.txt couldn't be opened\n"},
        FailureCase{"ControlCharactersInTheFolder",
                    {"notes.txt", "a\x1B/\x7F"},
                    7,
                    "\na?/? can't be a folder name\n"},
        // Nor start a command of an 8-bit one: C1's CSI, as a UTF-8
        // character and as a byte of a name in another encoding.
        FailureCase{"C1ControlInAUtf8Name",
                    {"caf\xC3\xA9\xC2\x9B"
                     "2J\xC2\x80.txt"},
                    2,
                    "\ncaf\xC3\xA9?2J?.txt couldn't be opened\n",
                    "names are walked in the code page there"},
        FailureCase{"C1ControlInALatin1Name",
                    {"caf\xE9\x9B"
                     "2J\x80\xA0.txt"},
                    2,
                    "\ncaf\xE9?2J?\xA0.txt couldn't be opened\n",
                    "names are walked in the code page there"},
        FailureCase{"OnlyAnExtension",
                    {"sub/../.profile"},
                    7,
                    "\nsub/../.profile gives no variable name\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EndToEndTest, ReportsAReadError) {
  if (on_windows()) {
    GTEST_SKIP() << "/proc/self/mem, the file that fails to read, is Linux's";
  }
  // Reading a process's own memory from address 0 fails with EIO: a real
  // read error on a file that opens.
  if (!std::ifstream("/proc/self/mem")) {
    GTEST_SKIP() << "/proc/self/mem cannot be opened here";
  }
  const Outcome result = run({"/proc/self/mem"});
  EXPECT_EQ(result.exit_code, 4);
  EXPECT_EQ(result.out, "\n/proc/self/mem couldn't be read\n");
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(files_in(work_).empty());
}

TEST_F(EndToEndTest, RefusesABodyOneByteTooLongAndKeepsTheOldOutput) {
  write_file(work_ / "main.notes.89t", "old");
  for (const std::string& input : {std::string(65531, 'a'), std::string(32766, '\n')}) {
    write_file(work_ / "notes.txt", input);
    const Outcome result = run({"notes.txt"});
    EXPECT_EQ(result.exit_code, 5);
    EXPECT_EQ(result.out, "\nnotes.txt is too long for a TI-89 text variable\n");
    EXPECT_EQ(read_file(work_ / "main.notes.89t"), "old");
  }
}

TEST_F(EndToEndTest, ReportsAnOutputThatCannotBeCreated) {
  write_file(work_ / "notes.txt", "ab\nc");
  fs::create_directory(work_ / "main.notes.89t");
  const Outcome result = run({"notes.txt"});
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.out, "\nmain.notes.89t couldn't be created\n");
  EXPECT_EQ(result.err, "");
}

TEST_F(EndToEndTest, ReportsAFailedWriteAndRemovesThePartialFile) {
  if (on_windows()) {
    GTEST_SKIP() << "Windows has no file-size limit (RLIMIT_FSIZE) to make a write fail";
  }
  // One small file stays in the stream's buffer until the close; one large
  // one is written at once: both failures must be seen.
  for (const std::size_t size : {10U, 60000U}) {
    write_file(work_ / "notes.txt", std::string(size, 'a'));
    const Outcome result = run({"notes.txt"}, with_file_size_limit(64));
    EXPECT_EQ(result.exit_code, 6);
    EXPECT_EQ(result.out, "\nmain.notes.89t couldn't be written\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(files_in(work_), std::set<std::string>{"notes.txt"});
  }
}

struct FolderCase {
  const char* name;
  std::vector<std::string> folder_argument;
  std::string folder;
};

class FolderTest : public EndToEndTest, public testing::WithParamInterface<FolderCase> {};

TEST_P(FolderTest, NamesTheFolderFieldAndTheOutput) {
  write_file(work_ / "notes.txt", "ab\nc");
  std::vector<std::string> args{"notes.txt"};
  args.insert(args.end(), GetParam().folder_argument.begin(), GetParam().folder_argument.end());
  convert(args);
  const fs::path output = work_ / (GetParam().folder + ".notes.89t");
  expect_text_variable(output, GetParam().folder, "notes", " ab\r c\x00\xE0"s);
  std::string field = GetParam().folder;
  field.resize(8, '\0');
  EXPECT_EQ(read_file(output).substr(0x0A, 8), field);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderTest,
    testing::Values(FolderCase{"Default", {}, "main"}, FolderCase{"Short", {"abc"}, "abc"},
                    FolderCase{"EightBytes", {"abcdefgh"}, "abcdefgh"},
                    FolderCase{"CutToEight", {"abcdefghijkl"}, "abcdefgh"},
                    // Only the cut name must be free of separators.
                    FolderCase{"SeparatorPastTheCut", {"abcdefgh/x"}, "abcdefgh"},
                    FolderCase{"Empty", {""}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct PathCase {
  const char* name;
  std::string input_path;   // relative to the work folder
  std::string output_path;  // likewise
  std::string variable;
  const char* not_on_windows = nullptr;  // why the case cannot exist there
};

class PathTest : public EndToEndTest, public testing::WithParamInterface<PathCase> {};

TEST_P(PathTest, WritesBesideTheInput) {
  if (on_windows() && GetParam().not_on_windows != nullptr) {
    GTEST_SKIP() << GetParam().not_on_windows;
  }
  const fs::path input = work_ / GetParam().input_path;
  fs::create_directories(input.parent_path());
  write_file(input, "x");
  convert({GetParam().input_path});
  expect_text_variable(work_ / GetParam().output_path, "main", GetParam().variable, " x\x00\xE0"s);
  EXPECT_EQ(files_in(input.parent_path()).size(), 2U);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathTest,
    testing::Values(PathCase{"Subfolder", "sub/notes.txt", "sub/main.notes.89t", "notes"},
                    PathCase{"DottedFolder", "old.dir/readme", "old.dir/main.readme.89t", "readme"},
                    PathCase{"LastDotOnly", "a/b.c.txt", "a/main.b.c.89t", "b.c"},
                    PathCase{"CutEndsInDot", "archive.tar.gz", "main.archive..89t", "archive."},
                    PathCase{"EightBytes", "exactly8.txt", "main.exactly8.89t", "exactly8"},
                    PathCase{"Spaces", "my notes.txt", "main.my notes.89t", "my notes"},
                    // Backslashes and colons end the directory part here too; on this
                    // system they are plain bytes of one file name.
                    PathCase{"BackslashPath", R"(C:\docs\notes.txt)", R"(C:\docs\main.notes.89t)",
                             "notes", "there, C: is a drive and \\ a separator: see WindowsTest"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EndToEndTest, TakesAnAbsolutePath) {
  write_file(work_ / "notes.txt", "x");
  convert({(work_ / "notes.txt").string()});
  expect_text_variable(work_ / "main.notes.89t", "main", "notes", " x\x00\xE0"s);
}

TEST_F(EndToEndTest, HasNoPathLengthLimitOfItsOwn) {
  const fs::path dir = fs::path(std::string(200, 'd')) / std::string(200, 'e');
  fs::create_directories(work_ / dir);
  write_file(work_ / dir / "notes.txt", "x");
  convert({(dir / "notes.txt").string()});
  expect_text_variable(work_ / dir / "main.notes.89t", "main", "notes", " x\x00\xE0"s);
}

// A path whose every folder is named from inside the work folder, for
// paths longer than the system takes from outside it; removed again.
class LongPath {
 public:
  LongPath(const fs::path& work, const std::string& path) : cwd_(fs::current_path()) {
    fs::current_path(work);
    fs::create_directories(path.substr(0, path.rfind('/')));
    top_ = path.substr(0, path.find('/'));
  }
  ~LongPath() {
    fs::remove_all(top_);
    fs::current_path(cwd_);
  }
  LongPath(const LongPath&) = delete;
  LongPath& operator=(const LongPath&) = delete;
  LongPath(LongPath&&) = delete;
  LongPath& operator=(LongPath&&) = delete;

 private:
  fs::path cwd_;
  std::string top_;
};

// Folders of 200 bytes, then one that makes the path `size` bytes long
// with the file name `file`.
std::string path_of_size(std::size_t size, const std::string& file) {
  std::string dir;
  while (size - file.size() - dir.size() > 256) {
    dir += std::string(200, 'd') + "/";
  }
  dir += std::string(size - file.size() - dir.size() - 1, 'e') + "/";
  return dir + file;
}

TEST_F(EndToEndTest, ConvertsEveryInputWhoseOutputPathTheSystemTakes) {
  if (on_windows()) {
    GTEST_SKIP() << "the case is built on Linux's path limit, PATH_MAX";
  }
  // Output paths of 4,090 and 4,095 bytes: the new file's name in the
  // folder is no longer than the output's.
  for (const std::size_t size : {4085U, 4090U}) {
    const std::string input = path_of_size(size, "a.txt");
    const std::string output = input.substr(0, input.size() - 5) + "main.a.89t";
    const LongPath made(work_, input);
    write_file(input, "x");
    const Outcome result = run({input});
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_EQ(read_file(output).size(), 92U + 4U);
  }
}

TEST_F(EndToEndTest, QuotesTheWholeOutputPathTheSystemRefuses) {
  if (on_windows()) {
    GTEST_SKIP() << "the case is built on Linux's path limit, PATH_MAX";
  }
  // The input path just fits the system's limit (PATH_MAX, its zero byte
  // included); the output path, five bytes longer, does not, nor one just
  // one byte over it, which its folder could still reach.
  for (const std::size_t size : {4095U, 4091U}) {
    const std::string input = path_of_size(size, "notes.txt");
    const std::string dir = input.substr(0, input.rfind('/') + 1);
    Outcome result;
    std::set<std::string> left;
    {
      const LongPath made(work_, input);
      write_file(input, "x");
      result = run({input});
      for (const auto& entry : fs::directory_iterator(dir)) {
        left.insert(entry.path().filename().string());
      }
    }
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_EQ(result.out, "\n" + dir + "main.notes.89t couldn't be created\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(left, std::set<std::string>{"notes.txt"});
  }
}

// The Windows forms of the command line: the C runtime's wildcard expansion,
// and paths with drives and backslashes.
class WindowsTest : public EndToEndTest {
 protected:
  void SetUp() override {
    if (!on_windows()) {
      GTEST_SKIP() << "Windows only";
    }
    EndToEndTest::SetUp();
  }

  // Converts work/sub/notes.txt, named as `path`, and removes the output.
  void convert_sub_notes(const std::string& path) {
    SCOPED_TRACE(path);
    convert({path});
    expect_text_variable(work_ / "sub" / "main.notes.89t", "main", "notes", " ab\r c\x00\xE0"s);
    fs::remove(work_ / "sub" / "main.notes.89t");
  }
};

TEST_F(WindowsTest, ConvertsTheOneFileThatAPatternMatches) {
  write_file(work_ / "notes.txt", worked_example_input);
  write_file(work_ / "other.dat", "x");
  convert({"n?tes.*"});
  EXPECT_EQ(read_file(work_ / "main.notes.89t"), worked_example_file);
}

TEST_F(WindowsTest, CountsEachMatchAsAnArgument) {
  write_file(work_ / "notes.txt", "ab\nc");
  write_file(work_ / "other.txt", "x");
  write_file(work_ / "third.txt", "y");
  const std::set<std::string> before = files_in(work_);
  const Outcome three = run({"*.txt"});
  EXPECT_EQ(three.exit_code, 1);
  EXPECT_EQ(three.out, usage_text);
  EXPECT_EQ(files_in(work_), before);

  // Two matches are a file and a folder name, in the order the file system
  // lists them.
  fs::remove(work_ / "third.txt");
  convert({"*.txt"});
  const std::set<std::string> after = files_in(work_);
  EXPECT_TRUE(after.contains("other.tx.notes.89t") != after.contains("notes.tx.other.89t"))
      << testing::PrintToString(after);
}

TEST_F(WindowsTest, PassesAPatternThatMatchesNothingAsItIs) {
  const Outcome result = run({"*.xyz"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out, "\n*.xyz couldn't be opened\n");
  EXPECT_TRUE(files_in(work_).empty());
}

TEST_F(WindowsTest, WritesBesideAnInputNamedWithBackslashesOrADrive) {
  fs::create_directory(work_ / "sub");
  write_file(work_ / "sub" / "notes.txt", "ab\nc");
  std::string windows_work = work_.string();
  std::replace(windows_work.begin(), windows_work.end(), '/', '\\');
  convert_sub_notes(R"(sub\notes.txt)");
  convert_sub_notes(R"(.\sub/notes.txt)");
  // Wine's drive Z: is the Linux root, and the work folder is Z:'s current one.
  convert_sub_notes("Z:" + windows_work + R"(\sub\notes.txt)");
  convert_sub_notes(R"(Z:sub\notes.txt)");
}

TEST_F(WindowsTest, WritesOnDriveC) {
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix == nullptr) {
    GTEST_SKIP() << "WINEPREFIX is not set, so drive C: cannot be found";
  }
  const fs::path drive_c = fs::path(prefix) / "drive_c";
  // Eight bytes, unique to this test run, so the variable name keeps it all.
  const std::string name = "wx" + root_.filename().string().substr(6);
  fs::create_directory(drive_c / name);
  write_file(drive_c / name / "notes.txt", "ab\nc");
  write_file(drive_c / (name + ".txt"), "ab\nc");

  convert({R"(C:\)" + name + R"(\notes.txt)"});
  expect_text_variable(drive_c / name / "main.notes.89t", "main", "notes", " ab\r c\x00\xE0"s);
  // A drive with no folder means the drive's current folder: its root here.
  convert({"C:" + name + ".txt", "docs"});
  expect_text_variable(drive_c / ("docs." + name + ".89t"), "docs", name, " ab\r c\x00\xE0"s);

  fs::remove_all(drive_c / name);
  fs::remove(drive_c / (name + ".txt"));
  fs::remove(drive_c / ("docs." + name + ".89t"));
}

}  // namespace
}  // namespace wexal::test
