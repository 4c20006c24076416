// Whatever happens during a run, the output path holds the old file or the
// complete new one, and the input is never overwritten: runs on real files
// that name the input, links, full disks, kills, concurrent runs, closed
// pipes, endless pipes and Windows device names.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "held_lock.h"
#include "wexal_run.h"

namespace wexal::test {
namespace {

using test::PrintTo;  // NOLINT(misc-unused-using-decls): names table rows in test output

using namespace std::string_literals;

class NothingLostTest : public WexalTest {
 protected:
  // The files of the work folder other than the ones named.
  [[nodiscard]] std::set<std::string> others(const std::set<std::string>& named) const {
    std::set<std::string> rest;
    for (const std::string& name : files_in(work_)) {
      if (!named.contains(name)) {
        rest.insert(name);
      }
    }
    return rest;
  }
};

struct SameFileCase {
  const char* name;
  std::string input;
  std::vector<std::string> args;
  std::string output;
  bool windows_only = false;  // names that differ only in case
};

class SameFileTest : public NothingLostTest, public testing::WithParamInterface<SameFileCase> {};

TEST_P(SameFileTest, RefusesToOverwriteTheInput) {
  if (GetParam().windows_only && !on_windows()) {
    GTEST_SKIP() << "only Windows file names ignore case";
  }
  const std::string input = "head\n\x1Asecret\n";
  write_file(work_ / GetParam().input, input);
  const Outcome result = run(GetParam().args);
  EXPECT_EQ(result.exit_code, 7);
  EXPECT_EQ(result.out, "\n" + GetParam().output + " would overwrite the input\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(files_in(work_), std::set<std::string>{GetParam().input});
  EXPECT_EQ(read_file(work_ / GetParam().input), input);
}

// Cases made with Linux's means: links as Linux makes them (Wine shows a
// symbolic link as the file it points to), permission bits, file-size
// limits, signals, named pipes.
class LinuxOnlyTest : public NothingLostTest {
 protected:
  void SetUp() override {
    if (on_windows()) {
      GTEST_SKIP() << "made with Linux's means";
    }
    NothingLostTest::SetUp();
  }
};

INSTANTIATE_TEST_SUITE_P(
    Names, SameFileTest,
    testing::Values(
        SameFileCase{"ByName", "main.main.mai.89t", {"main.main.mai.89t"}, "main.main.mai.89t"},
        SameFileCase{"ByFolder", "a.a.a.a.a..89t", {"a.a.a.a.a..89t", "a"}, "a.a.a.a.a..89t"},
        SameFileCase{"ByEmptyFolder", "..........89t", {"..........89t", ""}, "..........89t"},
        // A FAT stick may give each spelling its own identity: refused on
        // every system.
        SameFileCase{"ByCase", "MAIN.MAIN.MAI.89T", {"MAIN.MAIN.MAI.89T"}, "main.MAIN.MAI.89t"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NothingLostTest, LeavesAReadOnlyOutputAlone) {
  // Root may write any file: a user who may not is tried.
  const std::optional<RunOptions> user = unprivileged();
  if (!user) {
    GTEST_SKIP() << "no way here to run wexal as a user other than root";
  }
  write_file(work_ / "notes.txt", "ab\nc");
  write_file(work_ / "main.notes.89t", "kept");
  give_to_unprivileged(work_);
  give_to_unprivileged(work_ / "main.notes.89t");
  fs::permissions(work_ / "main.notes.89t", fs::perms::owner_read);
  const Outcome result = run({"notes.txt"}, *user);
  fs::permissions(work_ / "main.notes.89t", fs::perms::owner_all);
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.out, "\nmain.notes.89t couldn't be created\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(work_ / "main.notes.89t"), "kept");
  EXPECT_EQ(files_in(work_), (std::set<std::string>{"notes.txt", "main.notes.89t"}));
}

TEST_F(NothingLostTest, RefusesAHardLinkToTheInput) {
  write_file(work_ / "notes.txt", "ab\nc");
  fs::create_hard_link(work_ / "notes.txt", work_ / "main.notes.89t");
  const Outcome result = run({"notes.txt"});
  EXPECT_EQ(result.exit_code, 7);
  EXPECT_EQ(result.out, "\nmain.notes.89t would overwrite the input\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(work_ / "notes.txt"), "ab\nc");
  EXPECT_EQ(files_in(work_), (std::set<std::string>{"notes.txt", "main.notes.89t"}));
}

struct LinkCase {
  const char* name;
  std::string target;  // what the link at the output path points to
};

class LinkTest : public LinuxOnlyTest, public testing::WithParamInterface<LinkCase> {};

TEST_P(LinkTest, ReplacesALinkAtTheOutputAndLeavesItsTargetAlone) {
  write_file(work_ / "notes.txt", "ab\nc");
  write_file(work_ / "other.conf", "keep me");
  fs::create_symlink(GetParam().target, work_ / "main.notes.89t");
  convert({"notes.txt"});
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(work_ / "main.notes.89t")));
  expect_text_variable(work_ / "main.notes.89t", "main", "notes", " ab\r c\x00\xE0"s);
  EXPECT_EQ(read_file(work_ / "notes.txt"), "ab\nc");
  EXPECT_EQ(read_file(work_ / "other.conf"), "keep me");
  EXPECT_EQ(files_in(work_), (std::set<std::string>{"notes.txt", "other.conf", "main.notes.89t"}));
}

INSTANTIATE_TEST_SUITE_P(Targets, LinkTest,
                         testing::Values(LinkCase{"ToAnotherFile", "other.conf"},
                                         LinkCase{"ToTheInput", "notes.txt"},
                                         LinkCase{"Dangling", "missing"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinuxOnlyTest, KeepsThePermissionsOfAnExistingOutput) {
  write_file(work_ / "notes.txt", "ab\nc");
  write_file(work_ / "main.notes.89t", "old");
  fs::permissions(work_ / "main.notes.89t", fs::perms::owner_read | fs::perms::owner_write);
  convert({"notes.txt"});
  EXPECT_EQ(fs::status(work_ / "main.notes.89t").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);

  // A new output gets what any new file gets: 0666 less the umask.
  const mode_t umask_now = umask(0);
  umask(umask_now);
  fs::remove(work_ / "main.notes.89t");
  convert({"notes.txt"});
  struct stat status {};
  ASSERT_EQ(stat((work_ / "main.notes.89t").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777U, 0666U & ~umask_now);
}

TEST_F(LinuxOnlyTest, KeepsTheOldOutputWhenTheWriteFails) {
  const std::string old_output = "an old, valid file";
  write_file(work_ / "notes.txt", std::string(60000, 'a'));
  write_file(work_ / "main.notes.89t", old_output);
  // The limit's signal, SIGXFSZ, would kill a run that did not ignore it.
  const Outcome result = run({"notes.txt"}, with_file_size_limit(4096));
  EXPECT_EQ(result.exit_code, 6);
  EXPECT_EQ(result.out, "\nmain.notes.89t couldn't be written\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(work_ / "main.notes.89t"), old_output);
  EXPECT_EQ(files_in(work_), (std::set<std::string>{"notes.txt", "main.notes.89t"}));
}

TEST_F(LinuxOnlyTest, KillsLeaveTheOldOutputOrTheCompleteNewOne) {
  std::string text;
  while (text.size() + 22 <= 65000) {
    text += "abcdefghijklmnopqrst\r\n";
  }
  text.resize(65000, 'z');
  write_file(work_ / "notes.txt", text);
  convert({"notes.txt"});
  const std::string complete = read_file(work_ / "main.notes.89t");
  const std::string old_output = "old";

  // A fixed seed, so that a failing round can be run again.
  std::mt19937 random(20261215);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  std::uniform_int_distribution<int> delay_us(0, 3000);
  int killed = 0;
  for (int round = 0; round < 300; ++round) {
    write_file(work_ / "main.notes.89t", old_output);
    const int signal_number = round % 2 == 0 ? SIGKILL : SIGTERM;
    const pid_t pid = start_wexal({"notes.txt"}, work_, capture_);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    kill(pid, signal_number);
    const Outcome result = finish_wexal(pid, capture_);
    SCOPED_TRACE("round " + std::to_string(round) + ", exit " + std::to_string(result.exit_code));
    killed += result.exit_code == 128 + signal_number ? 1 : 0;
    EXPECT_TRUE(result.exit_code == 0 || result.exit_code == 128 + signal_number);
    const std::string output = read_file(work_ / "main.notes.89t");
    EXPECT_TRUE(output == old_output || output == complete) << output.size() << " bytes";
    // After SIGKILL only a temporary file can be left; after SIGTERM nothing.
    for (const std::string& name : others({"notes.txt", "main.notes.89t"})) {
      EXPECT_EQ(signal_number, SIGKILL) << name << " left after SIGTERM";
      EXPECT_TRUE(name.starts_with("wexal-") && name.ends_with(".tmp")) << name;
      fs::remove(work_ / name);
    }
  }
  EXPECT_GT(killed, 0) << "no run was killed: the race was not run";
}

TEST_F(NothingLostTest, ConcurrentRunsLeaveOneCompleteFile) {
  write_file(work_ / "notes.txt", std::string(30000, 'a'));
  write_file(work_ / "notes.dat", std::string(30000, 'b'));
  const fs::path capture_b = root_ / "capture-b";
  fs::create_directory(capture_b);
  convert({"notes.txt"});
  const std::string from_txt = read_file(work_ / "main.notes.89t");
  convert({"notes.dat"});
  const std::string from_dat = read_file(work_ / "main.notes.89t");

  // Under Wine each run costs a tenth of a second.
  const int rounds = on_windows() ? 50 : 200;
  for (int round = 0; round < rounds; ++round) {
    const pid_t a = start_wexal({"notes.txt"}, work_, capture_);
    const pid_t b = start_wexal({"notes.dat"}, work_, capture_b);
    for (const Outcome& run : {finish_wexal(a, capture_), finish_wexal(b, capture_b)}) {
      EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    }
    const std::string output = read_file(work_ / "main.notes.89t");
    ASSERT_TRUE(output == from_txt || output == from_dat) << "round " << round;
  }
  EXPECT_EQ(files_in(work_), (std::set<std::string>{"notes.txt", "notes.dat", "main.notes.89t"}));
}

TEST_F(NothingLostTest, KeepsItsExitCodeWhenNobodyReadsTheMessage) {
  RunOptions closed;
  closed.closed_stdout = true;
  const Outcome result = run({"missing.txt"}, closed);
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.err, "");
}

TEST_F(LinuxOnlyTest, StopsReadingAPipeAtCtrlZ) {
  ASSERT_EQ(mkfifo((work_ / "notes.txt").c_str(), 0600), 0);
  const pid_t pid = start_wexal({"notes.txt"}, work_, capture_);
  // Opening blocks until the run opens its end; the writer then stays open.
  const int writer = open((work_ / "notes.txt").c_str(), O_WRONLY);  // NOLINT(*-vararg)
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "abc\x1A", 4), 4);
  bool ended = false;
  for (int waited_ms = 0; waited_ms < 10000 && !ended; waited_ms += 10) {
    siginfo_t info{};
    ended = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) {
    kill(pid, SIGKILL);
  }
  const Outcome result = finish_wexal(pid, capture_);
  close(writer);
  ASSERT_TRUE(ended) << "the run waited for more input after 0x1A";
  EXPECT_EQ(result.exit_code, 0);
  expect_text_variable(work_ / "main.notes.89t", "main", "notes", " abc\x00\xE0"s);
}

class WindowsNamesTest : public NothingLostTest {
 protected:
  void SetUp() override {
    if (!on_windows()) {
      GTEST_SKIP() << "Windows only";
    }
    NothingLostTest::SetUp();
  }
};

TEST_F(WindowsNamesTest, RefusesADeviceAsTheOutput) {
  write_file(work_ / "notes.txt", "ab\nc");
  for (const std::string folder : {"NUL", "COM1", "CON", "aux"}) {
    const Outcome result = run({"notes.txt", folder});
    EXPECT_EQ(result.exit_code, 3) << folder;
    EXPECT_EQ(result.out, "\n" + folder + ".notes.89t couldn't be created\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(files_in(work_), std::set<std::string>{"notes.txt"});
  }
}

TEST_F(WindowsNamesTest, RefusesNamesTheCodePageCannotHold) {
  // A fullwidth n would be taken for a plain one, naming another file; the
  // message shows '?' for it, never the look-alike.
  write_file(work_ / "notes.txt", "ab\nc");
  write_file(work_ / "\xEF\xBD\x8Eotes.txt", "fullwidth");
  const Outcome input = run({"\xEF\xBD\x8Eotes.txt"});
  EXPECT_EQ(input.exit_code, 2);
  EXPECT_EQ(input.out, "\n?otes.txt couldn't be opened\n");
  const Outcome folder = run({"notes.txt", "\xEF\xBD\x8E"});
  EXPECT_EQ(folder.exit_code, 7);
  EXPECT_EQ(folder.out, "\n? can't be a folder name\n");
  EXPECT_EQ(files_in(work_), (std::set<std::string>{"notes.txt", "\xEF\xBD\x8Eotes.txt"}));
}

TEST_F(WindowsNamesTest, ShowsTheCodePagesCharactersButNoC1Control) {
  // In Windows-1252, 0x80 is the euro sign; 0x81 stands for U+0081, a C1
  // control that an 8-bit terminal may act on.
  const Outcome result = run({"x\xE2\x82\xAC\xC2\x81y.txt"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out, "\nx\x80?y.txt couldn't be opened\n");
}

// The write in place on Windows. Wine as root is refused no folder: the
// suite starts Wine's server with the test hooks, which refuse a new file
// in a folder marked for it.
class WindowsWriteInPlaceTest : public WindowsNamesTest {
 protected:
  void SetUp() override {
    const char* hooked = std::getenv("WEXAL_WINE_SERVER_HOOKED");
    if (hooked == nullptr || std::string(hooked) != "1") {
      GTEST_SKIP() << "Wine's server runs without the test hooks (tests/run_all.sh starts it so)";
    }
    WindowsNamesTest::SetUp();
  }
};

ino_t file_index(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_ino;
}

TEST_F(WindowsWriteInPlaceTest, WritesTheOldFileOverWhereTheFolderRefusesANewOne) {
  write_file(work_ / ".refuse-new-files", "");
  const fs::path output = work_ / "main.notes.89t";
  write_file(output, std::string(300, 'o'));
  const ino_t index = file_index(output);
  // Shorter than the old file, then longer: the file is cut and grown.
  for (const std::string& text : {"ab\nc"s, std::string(3000, 'a')}) {
    write_file(work_ / "notes.txt", text);
    const Outcome result = run({"notes.txt"});
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_EQ(file_index(output), index) << "replaced, not written in place";
    expect_text_variable(output, "main", "notes",
                         text.size() == 4 ? " ab\r c\x00\xE0"s : " " + text + "\x00\xE0"s);
  }
  // An old file of 1 MiB is kept, and written; one byte more is too big to
  // keep, and not written.
  write_file(output, std::string(1U << 20U, 'o'));
  EXPECT_EQ(run({"notes.txt"}).exit_code, 0);
  expect_text_variable(output, "main", "notes", " "s + std::string(3000, 'a') + "\x00\xE0"s);
  write_file(output, std::string((1U << 20U) + 1, 'o'));
  const Outcome too_big = run({"notes.txt"});
  EXPECT_EQ(too_big.exit_code, 3);
  EXPECT_EQ(too_big.out, "\nmain.notes.89t couldn't be created\n");
  EXPECT_EQ(read_file(output), std::string((1U << 20U) + 1, 'o'));
  EXPECT_EQ(files_in(work_),
            (std::set<std::string>{".refuse-new-files", "notes.txt", "main.notes.89t"}));
}

TEST_F(WindowsWriteInPlaceTest, RunsWritingInPlaceAtOnceTakeTurns) {
  // A long text and a short one that give one output: the second run waits
  // for the first to let go of the file, and neither is refused.
  write_file(work_ / ".refuse-new-files", "");
  const fs::path output = work_ / "main.notes.89t";
  write_file(output, std::string(300, 'o'));
  write_file(work_ / "notes.txt", std::string(60000, 'l'));
  write_file(work_ / "notes.md", "short");
  for (int pair = 0; pair < 20; ++pair) {
    std::vector<std::pair<pid_t, fs::path>> started;
    for (const char* input : {"notes.txt", "notes.md"}) {
      const fs::path capture = root_ / ("capture-" + std::to_string(started.size()));
      fs::create_directories(capture);
      started.emplace_back(start_wexal({input}, work_, capture), capture);
    }
    for (const auto& [pid, capture] : started) {
      const Outcome result = finish_wexal(pid, capture);
      ASSERT_EQ(result.exit_code, 0) << "pair " << pair << result.out;
    }
    const std::size_t size = read_file(output).size();
    ASSERT_TRUE(size == 92U + 60003U || size == 92U + 8U) << "pair " << pair << ": " << size;
  }
}

TEST_F(WindowsWriteInPlaceTest, WaitsForAnotherProgramsLockThenGivesUp) {
  // Wine's server takes a Windows program's lock as a Linux one, so that a
  // lock taken here is another program's lock to the run.
  write_file(work_ / ".refuse-new-files", "");
  write_file(work_ / "notes.txt", "ab\nc");
  const fs::path output = work_ / "main.notes.89t";
  write_file(output, "old output");
  HeldLock lock(output, false);
  // A run that waits for ever is ended, and fails the test.
  const RunOptions options = wrapped_in({"/usr/bin/timeout", "60"});
  const Outcome result = run({"notes.txt"}, options);
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.out, "\nmain.notes.89t is in use by another program\n");
  EXPECT_EQ(read_file(output), "old output");
  EXPECT_EQ(files_in(work_),
            (std::set<std::string>{".refuse-new-files", "notes.txt", "main.notes.89t"}));

  // Let go while the run waits, it takes its turn.
  const pid_t pid = start_wexal({"notes.txt"}, work_, capture_, options);
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  lock.release();
  const Outcome waited = finish_wexal(pid, capture_);
  EXPECT_EQ(waited.exit_code, 0) << waited.out;
  expect_text_variable(output, "main", "notes", " ab\r c\x00\xE0"s);
}

TEST_F(WindowsNamesTest, KeepsTheCharactersOfATwoByteCodePageWhole) {
  // Windows in Japanese (code page 932, Shift JIS): Wine takes it from a
  // Japanese locale, compiled here for the test.
  const fs::path locales = root_ / "locale";
  fs::create_directory(locales);
  const std::string compile =
      "localedef -i ja_JP -f UTF-8 " + (locales / "ja_JP.UTF-8").string() + " >/dev/null 2>&1";
  if (std::system(compile.c_str()) != 0) {  // NOLINT(cert-env33-c): a fixed command
    GTEST_SKIP() << "no Japanese locale can be compiled here (the locales package)";
  }
  const RunOptions japanese =
      wrapped_in({"/usr/bin/env", "LOCPATH=" + locales.string(), "WEXAL_WINE_LOCALE=ja_JP.UTF-8"});
  // 表示 is 95 5C 8E A6: the trail byte 0x5C is no backslash. 能力 is
  // 94 5C 97 CD. In aあいうえ a fourth two-byte character would end at
  // byte 9.
  write_file(work_ / "\xE8\xA1\xA8\xE7\xA4\xBA.txt", "ab\nc");
  write_file(work_ / "a\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88.txt", "ab\nc");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"\xE8\xA1\xA8\xE7\xA4\xBA.txt", "\xE8\x83\xBD\xE5\x8A\x9B"},
        std::vector<std::string>{"a\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88.txt"}}) {
    const Outcome result = run(args, japanese);
    EXPECT_EQ(result.exit_code, 0) << result.out;
  }
  const std::string table =
      read_file(work_ / "\xE8\x83\xBD\xE5\x8A\x9B.\xE8\xA1\xA8\xE7\xA4\xBA.89t");
  ASSERT_EQ(table.size(), 92U + 8U);
  EXPECT_EQ(table.substr(0x0A, 8), "\x94\x5C\x97\xCD\0\0\0\0"s);
  EXPECT_EQ(table.substr(0x40, 8), "\x95\x5C\x8E\xA6\0\0\0\0"s);
  const std::string letters = read_file(work_ / "main.a\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86.89t");
  ASSERT_EQ(letters.size(), 92U + 8U);
  EXPECT_EQ(letters.substr(0x40, 8), "a\x82\xA0\x82\xA2\x82\xA4\0"s);
}

TEST_F(WindowsNamesTest, ReadsOnlyDiskFiles) {
  // A device may never end: NUL here, COM1 or AUX (also as com1.txt on
  // older Windows) elsewhere.
  const Outcome result = run({"NUL"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out, "\nNUL couldn't be opened\n");
  EXPECT_EQ(files_in(work_), std::set<std::string>{});
}

}  // namespace
}  // namespace wexal::test
