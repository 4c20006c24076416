// How a run replaces its output, tried as a hostile neighbour, a power cut
// and a careful administrator would: the temporary file is the run's alone
// until it is complete, takes over what the old output had, is flushed
// before it is renamed, is found a free name whatever another user planted,
// and is removed by every signal that ends the run, whenever it comes.
// Linux only: the means (preloaded hooks, users, attributes) are Linux's.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

  // Starts a run whose writes wait, and gives the temporary file's name
  // once it has appeared.
  std::string start_slow(pid_t& pid, const std::vector<std::string>& settings = {}) const {
    std::vector<std::string> all = {"WEXAL_WRITE_DELAY_MS=1000"};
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

  [[nodiscard]] std::set<std::string> expected_files() const {
    return fs::exists(work_ / "main.notes.89t")
               ? std::set<std::string>{"notes.txt", "main.notes.89t"}
               : std::set<std::string>{"notes.txt"};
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

TEST_F(ReplacingTest, KeepsTheTemporaryFilePrivateUntilItIsComplete) {
  write_file(work_ / "main.notes.89t", "old");
  fs::permissions(work_ / "main.notes.89t", fs::perms(0644));
  pid_t pid = 0;
  const std::string temporary = start_slow(pid);
  const mode_t while_written = mode_of(work_ / temporary);
  kill(pid, SIGKILL);
  finish_wexal(pid, capture_);
  EXPECT_EQ(while_written, 0600U) << "others could open it before it was complete";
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
    SCOPED_TRACE("signal " + std::to_string(signal_number));
    write_file(work_ / "main.notes.89t", "old");
    pid_t pid = 0;
    static_cast<void>(start_slow(pid));
    kill(pid, signal_number);
    const Outcome result = finish_wexal(pid, capture_);
    EXPECT_EQ(result.exit_code, 128 + signal_number);
    EXPECT_EQ(read_file(work_ / "main.notes.89t"), "old");
    EXPECT_EQ(files_in(work_), (std::set<std::string>{"notes.txt", "main.notes.89t"}));
  }
}

TEST_F(ReplacingTest, ASignalIgnoredByTheCallerStaysIgnored) {
  // As nohup starts a run: a closed terminal does not end it.
  write_file(work_ / "main.notes.89t", "old");
  RunOptions options = hooked({"WEXAL_WRITE_DELAY_MS=500"});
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

TEST_F(ReplacingTest, ASignalJustAfterTheFileIsCreatedStillRemovesIt) {
  const Outcome result =
      run({"notes.txt"}, hooked({"WEXAL_SIGNAL_AFTER_CREATE=" + std::to_string(SIGTERM)}));
  EXPECT_EQ(result.exit_code, 128 + SIGTERM);
  EXPECT_EQ(files_in(work_), std::set<std::string>{"notes.txt"});
}

TEST_F(ReplacingTest, ASignalAfterTheRenameRemovesNoOtherRunsFile) {
  // Another run's temporary file now has the name this run used.
  const Outcome result =
      run({"notes.txt"}, hooked({"WEXAL_PLANT_AFTER_RENAME=" + std::to_string(SIGTERM)}));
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

  const Outcome result = run({"notes.txt"}, hooked(seed));
  EXPECT_EQ(result.exit_code, 0) << result.out;
  expect_text_variable(work_ / "main.notes.89t", "main", "notes", worked_body);
  EXPECT_EQ(read_file(work_ / "victim"), "victim");
  ASSERT_TRUE(fs::is_symlink(work_ / first));
  EXPECT_EQ(fs::read_symlink(work_ / first), "victim");
  EXPECT_EQ(std::distance(fs::directory_iterator(work_), fs::directory_iterator()), 4);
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
  for (int round = 0; round < 20; ++round) {
    std::vector<std::pair<pid_t, fs::path>> started;
    for (int i = 0; i < runs; ++i) {
      const fs::path capture = root_ / ("capture-" + std::to_string(i));
      fs::create_directories(capture);
      started.emplace_back(
          start_wexal({"notes.txt"}, work_, capture, hooked({"WEXAL_PID=7", "WEXAL_TICKS=7"})),
          capture);
    }
    for (const auto& [pid, capture] : started) {
      const Outcome result = finish_wexal(pid, capture);
      EXPECT_EQ(result.exit_code, 0) << "round " << round << result.out;
    }
  }
  EXPECT_EQ(files_in(work_), (std::set<std::string>{"notes.txt", "main.notes.89t"}));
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

  // A write in place that fails is reported: the output may then be
  // incomplete, the one case where it can be.
  RunOptions limited = *user;
  limited.max_file_size = 50;
  write_file(work_ / "notes.txt", std::string(200, 'a'));
  const Outcome failed = run({"notes.txt"}, limited);
  EXPECT_EQ(failed.exit_code, 6);
  EXPECT_EQ(failed.out, "\nmain.notes.89t couldn't be written\n");
  EXPECT_EQ(files_in(work_), (std::set<std::string>{"notes.txt", "main.notes.89t"}));
  write_file(work_ / "notes.txt", "ab\nc");
  EXPECT_EQ(run({"notes.txt"}, *user).exit_code, 0);

  // Neither a new file nor the old one may be written: nothing changes.
  fs::permissions(work_ / "main.notes.89t", fs::perms(0444));
  write_file(work_ / "notes.txt", "changed");
  const Outcome refused = run({"notes.txt"}, *user);
  EXPECT_EQ(refused.exit_code, 3);
  expect_text_variable(work_ / "main.notes.89t", "main", "notes", worked_body);
}

}  // namespace
}  // namespace wexal::test
