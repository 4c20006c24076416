// How a run replaces its output, tried as a hostile neighbour, a power cut
// and a careful administrator would: the new file has no name until it is
// complete, or, where the file system has no unnamed files, a temporary
// name that is the run's alone; it takes over what the old output had, is
// flushed before it is named, is found a free name whatever another user
// planted, and nothing of it is left by any signal that ends the run,
// whenever it comes. Where only the old file may be written, it is written
// in place, one run at a time, and put back when that fails.
// Linux only: the means (preloaded hooks, users, attributes) are Linux's.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "held_lock.h"
#include "wexal_run.h"

namespace wexal::test {
namespace {

using namespace std::string_literals;

const std::string worked_body = " ab\r c\x00\xE0"s;

class ReplacingTest : public WexalTest {
 protected:
  void SetUp() override {
    if (on_windows() || !runs_natively()) {
      GTEST_SKIP() << "made with Linux's means, in a run of this machine's own wexal";
    }
    WexalTest::SetUp();
    write_file(work_ / "notes.txt", "ab\nc");
  }

  // Runs with the test hooks loaded and `settings` in the environment.
  static RunOptions hooked(const std::vector<std::string>& settings) {
    RunOptions options;
    options.wrapper = {"/usr/bin/env", "LD_PRELOAD=" WEXAL_RUN_HOOKS,
                       "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
    options.wrapper.insert(options.wrapper.end(), settings.begin(), settings.end());
    return options;
  }

  // Runs as another user (`user`) with the test hooks, handed over open as
  // the program is, and `settings` in the environment.
  static RunOptions hooked_as(RunOptions user, const std::vector<std::string>& settings) {
    user.library_by_descriptor = WEXAL_RUN_HOOKS;
    user.wrapper.insert(user.wrapper.end(),
                        {"/usr/bin/env", "LD_PRELOAD=" + preloaded_by_descriptor,
                         "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
    user.wrapper.insert(user.wrapper.end(), settings.begin(), settings.end());
    return user;
  }

  // The way where the file system has no unnamed files: a temporary name.
  static std::vector<std::string> named_way(std::vector<std::string> settings = {}) {
    settings.emplace_back("WEXAL_NO_TMPFILE=1");
    return settings;
  }

  // Starts a run on the named way whose writes wait, and gives the
  // temporary file's name once it has appeared.
  std::string start_slow(pid_t& pid, const std::vector<std::string>& settings = {}) const {
    std::vector<std::string> all = named_way({"WEXAL_WRITE_DELAY_MS=1000"});
    all.insert(all.end(), settings.begin(), settings.end());
    pid = start_wexal({"notes.txt"}, work_, capture_, hooked(all));
    for (int waited_ms = 0; waited_ms < 900; waited_ms += 5) {
      for (const std::string& name : files_in(work_)) {
        if (name.starts_with("wexal-")) {
          return name;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the temporary file did not appear";
    return "";
  }

  // Starts a run whose writes wait, and gives its new file, open and still
  // unnamed, as the run's descriptor in /proc.
  fs::path start_slow_unnamed(pid_t& pid) const {
    pid = start_wexal({"notes.txt"}, work_, capture_, hooked({"WEXAL_WRITE_DELAY_MS=1000"}));
    const fs::path descriptors = fs::path("/proc") / std::to_string(pid) / "fd";
    for (int waited_ms = 0; waited_ms < 900; waited_ms += 5) {
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(descriptors, error)) {
        const std::string target = fs::read_symlink(entry.path(), error).string();
        if (target.starts_with(work_.string()) && target.ends_with(" (deleted)")) {
          return entry.path();
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "no unnamed file was opened";
    return {};
  }

  // The run wrote the output, left one temporary name beside it, and named
  // that.
  void expect_written_with_a_temporary_name_told(const Outcome& result) const {
    EXPECT_EQ(result.exit_code, 0);
    std::set<std::string> files = files_in(work_);
    files.erase("notes.txt");
    files.erase("main.notes.89t");
    ASSERT_EQ(files.size(), 1U);
    EXPECT_TRUE(files.begin()->starts_with("wexal-"));
    EXPECT_EQ(result.out, "\n" + *files.begin() + " couldn't be removed\n");
    expect_text_variable(work_ / "main.notes.89t", "main", "notes", worked_body);
  }

  // Ends a run that `start` starts with the signal while its new file is
  // written: the run ends by it and leaves the old output alone.
  template <typename Start>
  void expect_nothing_left(int signal_number, Start start) const {
    SCOPED_TRACE("signal " + std::to_string(signal_number));
    write_file(work_ / "main.notes.89t", "old");
    pid_t pid = 0;
    start(pid);
    kill(pid, signal_number);
    const Outcome result = finish_wexal(pid, capture_);
    EXPECT_EQ(result.exit_code, 128 + signal_number);
    EXPECT_EQ(read_file(work_ / "main.notes.89t"), "old");
    EXPECT_EQ(files_in(work_), (std::set<std::string>{"notes.txt", "main.notes.89t"}));
  }
};

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777U;
}

mode_t current_umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

TEST_F(ReplacingTest, KeepsTheNewFilePrivateUntilItIsComplete) {
  write_file(work_ / "main.notes.89t", "old");
  fs::permissions(work_ / "main.notes.89t", fs::perms(0644));
  pid_t pid = 0;
  const std::string temporary = start_slow(pid);
  const mode_t named_while_written = mode_of(work_ / temporary);
  kill(pid, SIGKILL);
  finish_wexal(pid, capture_);
  EXPECT_EQ(named_while_written, 0600U) << "others could open it before it was complete";

  fs::remove(work_ / temporary);
  const fs::path unnamed = start_slow_unnamed(pid);
  struct stat status {};
  EXPECT_EQ(stat(unnamed.c_str(), &status), 0);
  kill(pid, SIGKILL);
  finish_wexal(pid, capture_);
  EXPECT_EQ(status.st_mode & 07777U, 0600U) << "others could open it before it was complete";
  EXPECT_EQ(files_in(work_), (std::set<std::string>{"notes.txt", "main.notes.89t"}));
}

TEST_F(ReplacingTest, GivesTheNewFileTheOldOnesOwnerAndBitsWithoutSetId) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "only root can give a file to another user";
  }
  write_file(work_ / "main.notes.89t", "old");
  ASSERT_EQ(chown((work_ / "main.notes.89t").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod((work_ / "main.notes.89t").c_str(), 06775), 0);
  convert({"notes.txt"});
  struct stat status {};
  ASSERT_EQ(lstat((work_ / "main.notes.89t").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 65534U);
  EXPECT_EQ(status.st_gid, 65534U);
  EXPECT_EQ(status.st_mode & 07777U, 0775U);
  expect_text_variable(work_ / "main.notes.89t", "main", "notes", worked_body);
}

// An access list in the kernel's form: a version, then (tag, permissions,
// id) for each entry.
std::string access_list(const std::vector<std::array<std::uint32_t, 3>>& entries) {
  std::string bytes;
  const auto put = [&](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
      bytes += static_cast<char>((value >> (8 * i)) & 0xFFU);
    }
  };
  put(2, 4);
  for (const auto& [tag, permissions, id] : entries) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  }
  return bytes;
}

std::string attribute(const fs::path& path, const char* name) {
  std::string value(4096, '\0');
  const ssize_t size = lgetxattr(path.c_str(), name, value.data(), value.size());
  value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
  return value;
}

TEST_F(ReplacingTest, KeepsTheAccessListAndUserAttributes) {
  const fs::path output = work_ / "main.notes.89t";
  write_file(output, "old");
  fs::permissions(output, fs::perms(0640));
  // user::rw- user:65534:rw- group::r-- mask::rw- other::---
  const std::string acl = access_list({{0x01, 6, 0xFFFFFFFF},
                                       {0x02, 6, 65534},
                                       {0x04, 4, 0xFFFFFFFF},
                                       {0x10, 6, 0xFFFFFFFF},
                                       {0x20, 0, 0xFFFFFFFF}});
  if (lsetxattr(output.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
      lsetxattr(output.c_str(), "user.comment", "chapter 3", 9, 0) != 0) {
    GTEST_SKIP() << "this file system keeps no access lists or user attributes";
  }
  convert({"notes.txt"});
  EXPECT_EQ(attribute(output, "system.posix_acl_access"), acl);
  EXPECT_EQ(attribute(output, "user.comment"), "chapter 3");
  EXPECT_EQ(mode_of(output), 0660U);  // the mask shows as the group's bits
  expect_text_variable(output, "main", "notes", worked_body);
}

TEST_F(ReplacingTest, GivesANewOutputWhatAnyNewFileGets) {
  // Also where a link stood at the path: its 0777 is not a file's mode.
  fs::create_symlink("missing", work_ / "main.notes.89t");
  convert({"notes.txt"});
  EXPECT_EQ(mode_of(work_ / "main.notes.89t"), 0666U & ~current_umask());
}

TEST_F(ReplacingTest, EverySignalThatEndsTheRunRemovesTheTemporaryFile) {
  for (const int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGPWR, SIGSYS, SIGRTMIN}) {
    expect_nothing_left(signal_number, [&](pid_t& pid) { static_cast<void>(start_slow(pid)); });
  }
}

TEST_F(ReplacingTest, NoSignalNorAKillLeavesAnythingOfAnUnnamedFile) {
  // Signals 32 and 33, which glibc keeps for itself, and a kill: no handler
  // can run for them, and none needs to.
  for (const int signal_number : {32, 33, SIGKILL, SIGTERM}) {
    expect_nothing_left(signal_number,
                        [&](pid_t& pid) { static_cast<void>(start_slow_unnamed(pid)); });
  }
}

TEST_F(ReplacingTest, ASignalBetweenTheLinkAndTheRenameWaitsForTheRename) {
  // Only a kill can come between the two calls: every other signal, 32 and
  // 33 too, waits until the new file has its name.
  for (const int signal_number : {32, 33, SIGTERM, SIGINT}) {
    SCOPED_TRACE("signal " + std::to_string(signal_number));
    write_file(work_ / "main.notes.89t", "old");
    const Outcome result =
        run({"notes.txt"}, hooked({"WEXAL_SIGNAL_AFTER_LINK=" + std::to_string(signal_number)}));
    EXPECT_EQ(result.exit_code, 128 + signal_number);
    expect_text_variable(work_ / "main.notes.89t", "main", "notes", worked_body);
    EXPECT_EQ(files_in(work_), (std::set<std::string>{"notes.txt", "main.notes.89t"}));
  }
}

TEST_F(ReplacingTest, TakesTheNamedWayWhereTheFileCannotBeLinkedIn) {
  // No unnamed files (FAT, NFS), or no /proc to link one by.
  for (const char* setting : {"WEXAL_NO_TMPFILE=1", "WEXAL_NO_PROC=1"}) {
    SCOPED_TRACE(setting);
    for (const bool old_output : {false, true}) {
      fs::remove(work_ / "main.notes.89t");
      if (old_output) {
        write_file(work_ / "main.notes.89t", "old");
      }
      const Outcome result = run({"notes.txt"}, hooked({setting}));
      EXPECT_EQ(result.exit_code, 0) << result.out;
      expect_text_variable(work_ / "main.notes.89t", "main", "notes", worked_body);
      EXPECT_EQ(files_in(work_), (std::set<std::string>{"notes.txt", "main.notes.89t"}));
    }
  }
}

TEST_F(ReplacingTest, ASignalIgnoredByTheCallerStaysIgnored) {
  // As nohup starts a run: a closed terminal does not end it.
  write_file(work_ / "main.notes.89t", "old");
  RunOptions options = hooked(named_way({"WEXAL_WRITE_DELAY_MS=500"}));
  options.wrapper.insert(options.wrapper.begin() + 1, "--ignore-signal=HUP");
  const pid_t pid = start_wexal({"notes.txt"}, work_, capture_, options);
  for (int waited_ms = 0; waited_ms < 400 && files_in(work_).size() < 3; waited_ms += 5) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGHUP);
  const Outcome result = finish_wexal(pid, capture_);
  EXPECT_EQ(result.exit_code, 0);
  expect_text_variable(work_ / "main.notes.89t", "main", "notes", worked_body);
}

TEST_F(ReplacingTest, ASignalJustAfterTheFileIsCreatedLeavesNothing) {
  const std::string signal = "WEXAL_SIGNAL_AFTER_CREATE=" + std::to_string(SIGTERM);
  for (const std::vector<std::string>& settings :
       {std::vector<std::string>{signal}, named_way({signal})}) {
    const Outcome result = run({"notes.txt"}, hooked(settings));
    EXPECT_EQ(result.exit_code, 128 + SIGTERM);
    EXPECT_EQ(files_in(work_), std::set<std::string>{"notes.txt"});
  }
}

TEST_F(ReplacingTest, ASignalAfterTheRenameRemovesNoOtherRunsFile) {
  // Another run's temporary file now has the name this run used.
  const Outcome result = run(
      {"notes.txt"}, hooked(named_way({"WEXAL_PLANT_AFTER_RENAME=" + std::to_string(SIGTERM)})));
  EXPECT_EQ(result.exit_code, 128 + SIGTERM);
  EXPECT_EQ(files_in(work_).size(), 3U) << "the other run's file was removed";
  expect_text_variable(work_ / "main.notes.89t", "main", "notes", worked_body);
}

TEST_F(ReplacingTest, ASecondSignalWaitsUntilTheFirstHasEndedTheRun) {
  // SIGINT comes while the file is written; SIGUSR2 comes while the handler
  // removes it. The run still ends by the first.
  pid_t pid = 0;
  static_cast<void>(start_slow(pid, {"WEXAL_SIGNAL_IN_UNLINK=" + std::to_string(SIGUSR2)}));
  kill(pid, SIGINT);
  const Outcome result = finish_wexal(pid, capture_);
  EXPECT_EQ(result.exit_code, 128 + SIGINT);
  EXPECT_EQ(files_in(work_), std::set<std::string>{"notes.txt"});
}

TEST_F(ReplacingTest, RetriesAWriteThatASignalInterrupted) {
  const Outcome result = run({"notes.txt"}, hooked({"WEXAL_WRITE_EINTR=1"}));
  EXPECT_EQ(result.exit_code, 0) << result.out;
  expect_text_variable(work_ / "main.notes.89t", "main", "notes", worked_body);
}

TEST_F(ReplacingTest, WritesInPlaceOnlyIntoTheFileItLookedAt) {
  // Where the folder refuses new files the output is written in place; a
  // file put at its path after it was looked at is not written.
  write_file(work_ / "main.notes.89t", "old output");
  const Outcome in_place = run({"notes.txt"}, hooked({"WEXAL_REFUSE_CREATE=1"}));
  EXPECT_EQ(in_place.exit_code, 0) << in_place.out;
  expect_text_variable(work_ / "main.notes.89t", "main", "notes", worked_body);

  write_file(work_ / "other.89t", "another file");
  const Outcome swapped =
      run({"notes.txt"}, hooked({"WEXAL_REFUSE_CREATE=1", "WEXAL_SWAP_IN=other.89t"}));
  EXPECT_EQ(swapped.exit_code, 3);
  EXPECT_EQ(swapped.out, "\nmain.notes.89t couldn't be created\n");
  EXPECT_EQ(read_file(work_ / "main.notes.89t"), "another file");
  EXPECT_EQ(files_in(work_), (std::set<std::string>{"notes.txt", "main.notes.89t"}));
}

TEST_F(ReplacingTest, FindsAFreeNameWhateverAnotherUserPlanted) {
  // A shared folder, where anyone may put a link at a name the run will try.
  fs::permissions(work_, fs::perms(01777));
  const std::vector<std::string> seed = {"WEXAL_PID=4242", "WEXAL_TICKS=1000"};
  pid_t pid = 0;
  const std::string first = start_slow(pid, seed);
  kill(pid, SIGKILL);
  finish_wexal(pid, capture_);
  ASSERT_FALSE(first.empty());
  fs::remove(work_ / first);
  write_file(work_ / "victim", "victim");
  fs::create_symlink("victim", work_ / first);

  // The unnamed file, replacing an output, is linked in under the same
  // names first, and finds the next one free too.
  std::vector<std::string> unnamed_only = seed;
  unnamed_only.emplace_back("WEXAL_UNNAMED_ONLY=1");
  for (const std::vector<std::string>& settings : {named_way(seed), unnamed_only}) {
    write_file(work_ / "main.notes.89t", "old");
    const Outcome result = run({"notes.txt"}, hooked(settings));
    EXPECT_EQ(result.exit_code, 0) << result.out;
    expect_text_variable(work_ / "main.notes.89t", "main", "notes", worked_body);
    EXPECT_EQ(read_file(work_ / "victim"), "victim");
    ASSERT_TRUE(fs::is_symlink(work_ / first));
    EXPECT_EQ(fs::read_symlink(work_ / first), "victim");
    EXPECT_EQ(std::distance(fs::directory_iterator(work_), fs::directory_iterator()), 4);
  }
}

TEST_F(ReplacingTest, RunsStartedAtOneTimeTryDifferentNames) {
  std::set<std::string> names;
  for (const char* process : {"WEXAL_PID=1001", "WEXAL_PID=1002"}) {
    pid_t pid = 0;
    const std::string name = start_slow(pid, {process, "WEXAL_TICKS=1000"});
    kill(pid, SIGKILL);
    finish_wexal(pid, capture_);
    fs::remove(work_ / name);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 2U) << "both tried " << *names.begin();
}

TEST_F(ReplacingTest, ManyRunsThatTryTheSameNamesEachFindOne) {
  write_file(work_ / "notes.txt", std::string(30000, 'a'));
  constexpr int runs = 4;
  const std::vector<std::string> seed = {"WEXAL_PID=7", "WEXAL_TICKS=7"};
  std::vector<std::string> unnamed_only = seed;
  unnamed_only.emplace_back("WEXAL_UNNAMED_ONLY=1");
  for (const std::vector<std::string>& settings : {unnamed_only, named_way(seed)}) {
    for (int round = 0; round < 10; ++round) {
      // Each round's first run finds no output: the others find its file.
      fs::remove(work_ / "main.notes.89t");
      std::vector<std::pair<pid_t, fs::path>> started;
      for (int i = 0; i < runs; ++i) {
        const fs::path capture = root_ / ("capture-" + std::to_string(i));
        fs::create_directories(capture);
        started.emplace_back(start_wexal({"notes.txt"}, work_, capture, hooked(settings)), capture);
      }
      for (const auto& [pid, capture] : started) {
        const Outcome result = finish_wexal(pid, capture);
        EXPECT_EQ(result.exit_code, 0) << "round " << round << result.out;
      }
      EXPECT_EQ(files_in(work_), (std::set<std::string>{"notes.txt", "main.notes.89t"}));
    }
  }
}

TEST_F(ReplacingTest, RefusesTheInputGivenThroughALinkNamedLikeTheOutput) {
  write_file(work_ / "real.txt", "ab\nc");
  fs::create_symlink("real.txt", work_ / "main.main.mai.89t");
  const Outcome result = run({"main.main.mai.89t"});
  EXPECT_EQ(result.exit_code, 7);
  EXPECT_EQ(result.out, "\nmain.main.mai.89t would overwrite the input\n");
  EXPECT_TRUE(fs::is_symlink(work_ / "main.main.mai.89t"));
  EXPECT_EQ(read_file(work_ / "real.txt"), "ab\nc");
}

TEST_F(ReplacingTest, WritesInPlaceWhereTheFolderRefusesNewFiles) {
  // The folder is root's; the output in it is another user's to write.
  const std::optional<RunOptions> user = unprivileged();
  if (geteuid() != 0 || !user) {
    GTEST_SKIP() << "needs root and runuser, to run wexal as another user";
  }
  write_file(work_ / "main.notes.89t", std::string(500, 'o'));
  give_to_unprivileged(work_ / "main.notes.89t");
  const Outcome result = run({"notes.txt"}, *user);
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(result.err, "");
  expect_text_variable(work_ / "main.notes.89t", "main", "notes", worked_body);
  EXPECT_EQ(files_in(work_), (std::set<std::string>{"notes.txt", "main.notes.89t"}));

  // A write in place that fails (here at a file-size limit) is reported,
  // and the old file is put back byte for byte.
  RunOptions limited = *user;
  limited.max_file_size = 50;
  const std::string old_output = read_file(work_ / "main.notes.89t");
  write_file(work_ / "notes.txt", std::string(200, 'a'));
  const Outcome failed = run({"notes.txt"}, limited);
  EXPECT_EQ(failed.exit_code, 6);
  EXPECT_EQ(failed.out, "\nmain.notes.89t couldn't be written\n");
  EXPECT_EQ(read_file(work_ / "main.notes.89t"), old_output);
  EXPECT_EQ(files_in(work_), (std::set<std::string>{"notes.txt", "main.notes.89t"}));
  write_file(work_ / "notes.txt", "ab\nc");
  EXPECT_EQ(run({"notes.txt"}, *user).exit_code, 0);

  // An old file of 1 MiB is kept, and written; one byte more is too big to
  // keep, and not written at all.
  write_file(work_ / "main.notes.89t", std::string(1U << 20U, 'o'));
  EXPECT_EQ(run({"notes.txt"}, *user).exit_code, 0);
  expect_text_variable(work_ / "main.notes.89t", "main", "notes", worked_body);
  write_file(work_ / "main.notes.89t", std::string((1U << 20U) + 1, 'o'));
  const Outcome too_big = run({"notes.txt"}, *user);
  EXPECT_EQ(too_big.exit_code, 3);
  EXPECT_EQ(too_big.out, "\nmain.notes.89t couldn't be created\n");
  EXPECT_EQ(read_file(work_ / "main.notes.89t"), std::string((1U << 20U) + 1, 'o'));
  EXPECT_EQ(run({"notes.txt"}, *user).exit_code, 3);
  write_file(work_ / "main.notes.89t", "o");

  // Neither a new file nor the old one may be written: nothing changes.
  EXPECT_EQ(run({"notes.txt"}, *user).exit_code, 0);
  fs::permissions(work_ / "main.notes.89t", fs::perms(0444));
  write_file(work_ / "notes.txt", "changed");
  const Outcome refused = run({"notes.txt"}, *user);
  EXPECT_EQ(refused.exit_code, 3);
  expect_text_variable(work_ / "main.notes.89t", "main", "notes", worked_body);
}

TEST_F(ReplacingTest, PutsTheOldFileBackWhenTheWriteInPlaceCannotBeFlushed) {
  // Shorter and longer than the old file: a cut tail comes back too.
  for (const std::string& text : {"ab\nc"s, std::string(3000, 'a')}) {
    write_file(work_ / "notes.txt", text);
    const std::string old_output = std::string(900, 'o') + "end";
    write_file(work_ / "main.notes.89t", old_output);
    const Outcome failed =
        run({"notes.txt"}, hooked({"WEXAL_REFUSE_CREATE=1", "WEXAL_FAIL_FSYNC=1"}));
    EXPECT_EQ(failed.exit_code, 6);
    EXPECT_EQ(failed.out, "\nmain.notes.89t couldn't be written\n");
    EXPECT_EQ(read_file(work_ / "main.notes.89t"), old_output);
    EXPECT_EQ(files_in(work_), (std::set<std::string>{"notes.txt", "main.notes.89t"}));
  }
}

TEST_F(ReplacingTest, RunsWritingInPlaceAtOnceTakeTurns) {
  // Two inputs that give one output: a long text and a short one, whose
  // write also cuts the file. Mixed, the output would be neither.
  fs::create_directory(work_ / "class");
  write_file(work_ / "class" / "notes.txt", std::string(60000, 'l'));
  write_file(work_ / "class" / "notes.md", "short");
  std::set<std::string> whole_files;
  for (const char* input : {"class/notes.txt", "class/notes.md"}) {
    convert({input});
    whole_files.insert(read_file(work_ / "class" / "main.notes.89t"));
  }
  const RunOptions refused = hooked({"WEXAL_REFUSE_CREATE=1", "WEXAL_TRUNCATE_DELAY_MS=2"});
  for (int pair = 0; pair < 200; ++pair) {
    std::vector<std::pair<pid_t, fs::path>> started;
    for (const char* input : {"class/notes.txt", "class/notes.md"}) {
      const fs::path capture = root_ / ("capture-" + std::to_string(started.size()));
      fs::create_directories(capture);
      started.emplace_back(start_wexal({input}, work_, capture, refused), capture);
    }
    for (const auto& [pid, capture] : started) {
      const Outcome result = finish_wexal(pid, capture);
      ASSERT_EQ(result.exit_code, 0) << "pair " << pair << result.out;
    }
    const std::string output = read_file(work_ / "class" / "main.notes.89t");
    ASSERT_TRUE(whole_files.contains(output))
        << "pair " << pair << ": a mixed file of " << output.size() << " bytes";
  }
  EXPECT_EQ(files_in(work_ / "class"),
            (std::set<std::string>{"notes.txt", "notes.md", "main.notes.89t"}));
}

TEST_F(ReplacingTest, WritesInPlaceWhereASharedFolderRefusesTheRename) {
  // A sticky folder, as /tmp: another user's output there may be written,
  // but not replaced.
  const std::optional<RunOptions> user = unprivileged();
  if (geteuid() != 0 || !user) {
    GTEST_SKIP() << "needs root and runuser, to run wexal as another user";
  }
  fs::permissions(work_, fs::perms(01777));
  give_to_unprivileged(work_ / "notes.txt");
  // Both ways: the hooks that take the named way are handed over open, as
  // the program is.
  RunOptions named = hooked_as(*user, {"WEXAL_NO_TMPFILE=1"});
  for (const RunOptions& way : {*user, named}) {
    write_file(work_ / "main.notes.89t", "root's old output");
    fs::permissions(work_ / "main.notes.89t", fs::perms(0666));
    const Outcome result = run({"notes.txt"}, way);
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_EQ(result.err, "");
    expect_text_variable(work_ / "main.notes.89t", "main", "notes", worked_body);
    EXPECT_EQ(fs::status(work_ / "main.notes.89t").permissions(), fs::perms(0666));
    struct stat status {};
    ASSERT_EQ(lstat((work_ / "main.notes.89t").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 0U) << "still root's file";
    EXPECT_EQ(files_in(work_), (std::set<std::string>{"notes.txt", "main.notes.89t"}));
  }

  // A temporary file that cannot be removed then is named, though the
  // output was written.
  named.wrapper.emplace_back("WEXAL_REFUSE_UNLINK=1");
  expect_written_with_a_temporary_name_told(run({"notes.txt"}, named));
}

TEST_F(ReplacingTest, FailsRatherThanLeaveTheNewFileMorePrivateThanTheOld) {
  // Bits that cannot be given, or attributes: the old file stays.
  const std::string acl_free_attribute = "user.comment";
  for (const char* setting : {"WEXAL_FAIL_FCHMOD=1", "WEXAL_FAIL_FSETXATTR=1"}) {
    SCOPED_TRACE(setting);
    write_file(work_ / "main.notes.89t", "old");
    fs::permissions(work_ / "main.notes.89t", fs::perms(0644));
    const bool has_attribute =
        lsetxattr((work_ / "main.notes.89t").c_str(), "user.comment", "chapter 3", 9, 0) == 0;
    if (!has_attribute && std::string(setting) == "WEXAL_FAIL_FSETXATTR=1") {
      continue;  // this file system keeps no user attributes
    }
    for (const std::vector<std::string>& settings :
         {std::vector<std::string>{setting}, named_way({setting})}) {
      const Outcome failed = run({"notes.txt"}, hooked(settings));
      EXPECT_EQ(failed.exit_code, 6);
      EXPECT_EQ(failed.out, "\nmain.notes.89t couldn't be written\n");
      EXPECT_EQ(read_file(work_ / "main.notes.89t"), "old");
      EXPECT_EQ(files_in(work_), (std::set<std::string>{"notes.txt", "main.notes.89t"}));
    }
  }
  // A new output too: it would be the run's user's alone.
  fs::remove(work_ / "main.notes.89t");
  const Outcome new_output = run({"notes.txt"}, hooked({"WEXAL_FAIL_FCHMOD=1"}));
  EXPECT_EQ(new_output.exit_code, current_umask() == 077 ? 0 : 6);
  EXPECT_EQ(files_in(work_).size(), current_umask() == 077 ? 2U : 1U);

  // Bits the file already has (a FAT stick's, which refuse a change) are
  // as good as given.
  write_file(work_ / "main.notes.89t", "old");
  fs::permissions(work_ / "main.notes.89t", fs::perms(0600));
  const Outcome same_bits = run({"notes.txt"}, hooked({"WEXAL_FAIL_FCHMOD=1"}));
  EXPECT_EQ(same_bits.exit_code, 0) << same_bits.out;
  expect_text_variable(work_ / "main.notes.89t", "main", "notes", worked_body);
}

TEST_F(ReplacingTest, RetriesAReadThatASignalInterrupted) {
  const Outcome result = run({"notes.txt"}, hooked({"WEXAL_READ_EINTR=1"}));
  EXPECT_EQ(result.exit_code, 0) << result.out;
  expect_text_variable(work_ / "main.notes.89t", "main", "notes", worked_body);
}

// The folder's default access list, as the kernel gives it to a file that
// `touch` makes there: the umask aside, each class keeps what the list
// grants, up to rw-.
TEST_F(ReplacingTest, GivesANewOutputTheFoldersDefaultAccessList) {
  const fs::path folder = work_ / "common";
  fs::create_directory(folder);
  write_file(folder / "notes.txt", "ab\nc");
  // user::rwx user:4242:rw- group::r-x mask::rwx other::---
  const std::string acl = access_list({{0x01, 7, 0xFFFFFFFF},
                                       {0x02, 6, 4242},
                                       {0x04, 5, 0xFFFFFFFF},
                                       {0x10, 7, 0xFFFFFFFF},
                                       {0x20, 0, 0xFFFFFFFF}});
  if (lsetxattr(folder.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "this file system keeps no access lists";
  }
  // As `touch` would make it.
  const fs::path touched = folder / "touched";
  const int made = open(touched.c_str(), O_WRONLY | O_CREAT, 0666);  // NOLINT(*-vararg)
  ASSERT_GE(made, 0);
  close(made);
  const std::string expected = attribute(touched, "system.posix_acl_access");
  ASSERT_NE(expected, "");
  fs::remove(touched);

  std::vector<std::pair<std::string, RunOptions>> ways = {{"unnamed", RunOptions{}},
                                                          {"named", hooked(named_way())}};
  if (const std::optional<RunOptions> user = unprivileged(); geteuid() == 0 && user) {
    give_to_unprivileged(folder);
    give_to_unprivileged(folder / "notes.txt");
    ways.emplace_back("unprivileged", *user);
  }
  for (const auto& [way, options] : ways) {
    SCOPED_TRACE(way);
    fs::remove(folder / "main.notes.89t");
    const Outcome result = run({"common/notes.txt"}, options);
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_EQ(attribute(folder / "main.notes.89t", "system.posix_acl_access"), expected);
    EXPECT_EQ(mode_of(folder / "main.notes.89t"), 0660U);  // the mask shows as the group's
    expect_text_variable(folder / "main.notes.89t", "main", "notes", worked_body);
  }
}

TEST_F(ReplacingTest, ReadsTheOldOutputsAttributesFromTheFileItReplaces) {
  // The folder's path leads to another folder once the new file is made:
  // the old output's attributes are still the ones given.
  for (const std::vector<std::string>& way : {std::vector<std::string>{}, named_way()}) {
    for (const char* folder : {"class", "class.old", "other"}) {
      fs::remove_all(work_ / folder);
    }
    fs::create_directory(work_ / "class");
    fs::create_directory(work_ / "other");
    write_file(work_ / "class" / "notes.txt", "ab\nc");
    write_file(work_ / "class" / "main.notes.89t", "old");
    write_file(work_ / "other" / "main.notes.89t", "another's");
    if (lsetxattr((work_ / "class" / "main.notes.89t").c_str(), "user.comment", "mine", 4, 0) !=
            0 ||
        lsetxattr((work_ / "other" / "main.notes.89t").c_str(), "user.comment", "another's", 9,
                  0) != 0) {
      GTEST_SKIP() << "this file system keeps no user attributes";
    }
    std::vector<std::string> settings = way;
    settings.emplace_back("WEXAL_SWAP_FOLDER=class:other");
    const Outcome result = run({"class/notes.txt"}, hooked(settings));
    EXPECT_EQ(result.exit_code, 0) << result.out;
    const fs::path written = work_ / "class.old" / "main.notes.89t";
    expect_text_variable(written, "main", "notes", worked_body);
    EXPECT_EQ(attribute(written, "user.comment"), "mine");
    EXPECT_EQ(read_file(work_ / "class" / "main.notes.89t"), "another's");
  }
}

TEST_F(ReplacingTest, KeepsTheAccessListOfAnOutputItMayNotRead) {
  // Written but never read by its user (a drop box): its access list is
  // still reached through the folder.
  const std::optional<RunOptions> user = unprivileged();
  if (geteuid() != 0 || !user) {
    GTEST_SKIP() << "needs root and runuser, to run wexal as another user";
  }
  const fs::path output = work_ / "main.notes.89t";
  write_file(output, "old");
  for (const fs::path& path : {work_, work_ / "notes.txt", output}) {
    give_to_unprivileged(path);
  }
  // user::-w- user:4242:-w- group::-w- mask::-w- other::---
  const std::string acl = access_list({{0x01, 2, 0xFFFFFFFF},
                                       {0x02, 2, 4242},
                                       {0x04, 2, 0xFFFFFFFF},
                                       {0x10, 2, 0xFFFFFFFF},
                                       {0x20, 0, 0xFFFFFFFF}});
  if (lsetxattr(output.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "this file system keeps no access lists";
  }
  const Outcome result = run({"notes.txt"}, *user);
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(attribute(output, "system.posix_acl_access"), acl);
  EXPECT_EQ(mode_of(output), 0220U);
}

TEST_F(ReplacingTest, DropsSetIdBitsInPlaceAsWhenReplacing) {
  // Root keeps them when writing (CAP_FSETID), unless it drops them.
  if (geteuid() != 0) {
    GTEST_SKIP() << "only root writes a file without losing its set-ID bits";
  }
  write_file(work_ / "main.notes.89t", "old");
  ASSERT_EQ(chown((work_ / "main.notes.89t").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod((work_ / "main.notes.89t").c_str(), 06775), 0);
  const Outcome result = run({"notes.txt"}, hooked({"WEXAL_REFUSE_CREATE=1"}));
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(mode_of(work_ / "main.notes.89t"), 0775U);
  expect_text_variable(work_ / "main.notes.89t", "main", "notes", worked_body);
}

TEST_F(ReplacingTest, WaitsForAnotherProgramsLockThenGivesUp) {
  // A lockf lock, or even a read lock: the write in place waits for it,
  // then leaves the file to its holder.
  for (const bool read_lock : {false, true}) {
    SCOPED_TRACE(read_lock ? "fcntl read lock" : "lockf");
    write_file(work_ / "main.notes.89t", "old output");
    HeldLock lock(work_ / "main.notes.89t", read_lock);
    RunOptions options = hooked({"WEXAL_REFUSE_CREATE=1"});
    // A run that waits for ever is ended, and fails the test.
    options.wrapper.insert(options.wrapper.begin(), {"/usr/bin/timeout", "60"});
    const Outcome result = run({"notes.txt"}, options);
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_EQ(result.out, "\nmain.notes.89t is in use by another program\n");
    EXPECT_EQ(read_file(work_ / "main.notes.89t"), "old output");
    EXPECT_EQ(files_in(work_), (std::set<std::string>{"notes.txt", "main.notes.89t"}));

    // Let go while the run waits, it takes its turn.
    const pid_t pid = start_wexal({"notes.txt"}, work_, capture_, options);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    lock.release();
    const Outcome waited = finish_wexal(pid, capture_);
    EXPECT_EQ(waited.exit_code, 0) << waited.out;
    expect_text_variable(work_ / "main.notes.89t", "main", "notes", worked_body);
  }
}

TEST_F(ReplacingTest, TellsATemporaryNameLeftWhereTheRenameWasRefused) {
  // A sticky folder refuses the rename over root's output, and the
  // temporary name cannot be removed: the output is written in place, and
  // the name left is told, on either way.
  const std::optional<RunOptions> user = unprivileged();
  if (geteuid() != 0 || !user) {
    GTEST_SKIP() << "needs root and runuser, to run wexal as another user";
  }
  fs::permissions(work_, fs::perms(01777));
  give_to_unprivileged(work_ / "notes.txt");
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named way" : "unnamed file");
    for (const std::string& name : files_in(work_)) {
      if (name.starts_with("wexal-")) {
        fs::remove(work_ / name);
      }
    }
    write_file(work_ / "main.notes.89t", "root's old output");
    fs::permissions(work_ / "main.notes.89t", fs::perms(0666));
    RunOptions options = hooked_as(*user, {"WEXAL_REFUSE_UNLINK=1"});
    if (named) {
      options.wrapper.emplace_back("WEXAL_NO_TMPFILE=1");
    }
    expect_written_with_a_temporary_name_told(run({"notes.txt"}, options));
  }
}

}  // namespace
}  // namespace wexal::test
