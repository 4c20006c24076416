// Makes each system call of a wexal run on its files fail in turn (with
// strace), and each of its allocations (with a shim loaded into the run),
// and checks that no failure is lost: the run ends with the exit code and
// the message for what failed, writes nothing to standard error, and leaves
// the output path holding the old file or the complete new one, and no other
// file. Also fills a disk.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "wexal_run.h"

namespace wexal::test {
namespace {

using test::PrintTo;  // NOLINT(misc-unused-using-decls): names table rows in test output

// A system call of the traced run, named as strace shows it with -y: each
// file descriptor with its file's path.
struct Call {
  std::string kind;   // openat, read, write, close, rename, ...
  int number = 0;     // counted among the calls of its kind, from 1
  std::string trace;  // the whole line
};

// How the run writes its output: through an unnamed file, through a named
// one (where the file system has no unnamed files), or in place (where the
// folder refuses new files).
enum class Way { unnamed, named, in_place };

struct Scenario {
  const char* name;
  std::string input;
  std::optional<std::string> old_output;
  int exit_code;  // of the run without faults
  Way way = Way::unnamed;
};

constexpr std::string_view input_name = "notes.txt";
constexpr std::string_view output_name = "main.notes.89t";
const std::string traced_kinds =
    "openat,read,write,close,linkat,renameat,newfstatat,faccessat2,fchmod,unlinkat,fsync,fchown,"
    "flistxattr,fgetxattr,listxattr,getxattr,fsetxattr,fcntl,fallocate,pread64,pwrite64,ftruncate,"
    "fstatfs";

std::string message_for(int exit_code) {
  const std::string input(input_name);
  const std::string output(output_name);
  switch (exit_code) {
    case 0:
      return "";
    case 2:
      return "\n" + input + " couldn't be opened\n";
    case 3:
      return "\n" + output + " couldn't be created\n";
    case 4:
      return "\n" + input + " couldn't be read\n";
    case 5:
      return "\n" + input + " is too long for a TI-89 text variable\n";
    case 6:
      return "\n" + output + " couldn't be written\n";
    case 8:
      return "\n" + input + " couldn't be converted: out of memory\n";
    default:
      return "(no exit code " + std::to_string(exit_code) + " is documented here)";
  }
}

// The file a traced call works on: the one opened, or that of the file
// descriptor it is given.
std::string file_of(const std::string& kind, const std::string& trace) {
  const std::size_t after = kind == "openat" ? trace.rfind(") = ") : trace.find('(');
  const std::size_t start = trace.find('<', after);
  const std::size_t end = trace.find('>', start);
  return start == std::string::npos || end == std::string::npos
             ? ""
             : trace.substr(start + 1, end - start - 1);
}

// The test hooks that take a run the named way, as on a file system with no
// unnamed files, or in place, as where the folder refuses new files; `more`
// is preloaded with them.
std::vector<std::string> way_environment(Way way, const std::string& more = "") {
  return {"LD_PRELOAD=" + (more.empty() ? "" : more + ":") + WEXAL_RUN_HOOKS,
          way == Way::named ? "WEXAL_NO_TMPFILE=1" : "WEXAL_REFUSE_CREATE=1"};
}

// strace runs wexal, the scenario's way; LeakSanitizer, in a sanitizer
// build, cannot run under it, and the hooks come before its runtime.
std::vector<std::string> strace(std::vector<std::string> options, Way way = Way::unnamed) {
  options.insert(options.begin(), {WEXAL_STRACE, "-qq", "-e", "signal=none", "-E",
                                   "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
  if (way != Way::unnamed) {
    for (const std::string& setting : way_environment(way)) {
      options.insert(options.begin() + 1, {"-E", setting});
    }
  }
  return options;
}

// Faults and full disks are made with Linux's means.
class LinuxRunTest : public WexalTest {
 protected:
  void SetUp() override {
    if (on_windows()) {
      GTEST_SKIP() << "faults and full disks are made on Linux";
    }
    WexalTest::SetUp();
  }
};

class FaultInjectionTest : public LinuxRunTest, public testing::WithParamInterface<Scenario> {
 protected:
  void prepare() const {
    write_file(work_ / input_name, GetParam().input);
    std::filesystem::remove(work_ / output_name);
    if (GetParam().old_output) {
      write_file(work_ / output_name, *GetParam().old_output);
    }
  }

  // Checks a run in which `what` failed: it must end with `exit_code` and
  // its message (unless showing the message was what failed), and leave a
  // complete file or none.
  void expect_outcome(const std::string& what, int exit_code, bool message_lost, const Outcome& run,
                      const std::string& complete_file) const {
    SCOPED_TRACE("failing " + what);
    EXPECT_EQ(run.exit_code, exit_code);
    if (!message_lost) {  // a piece of it is missing
      EXPECT_EQ(run.out, message_for(run.exit_code));
    }
    EXPECT_EQ(run.err, "");

    // A flush that fails after the rename leaves the complete new file.
    const std::filesystem::path output = work_ / output_name;
    if (run.exit_code == 0) {
      EXPECT_EQ(read_file(output), complete_file);
    } else if (std::filesystem::exists(output) && read_file(output) != complete_file) {
      ASSERT_TRUE(GetParam().old_output.has_value()) << "a failed run left a partial output file";
      EXPECT_EQ(read_file(output), *GetParam().old_output);
    }
    for (const std::string& name : files_in(work_)) {
      EXPECT_TRUE(name == input_name || name == output_name) << name << " was left";
    }
  }
};

// The run's system calls on its own files (its input, its output, the
// temporary file, its standard output), leaving out those of the loader or
// of a sanitizer's runtime. Calls that take only names show no folder.
std::vector<Call> traced_calls(const std::filesystem::path& trace_file,
                               const std::filesystem::path& root) {
  std::ifstream trace(trace_file);
  std::vector<Call> calls;
  std::map<std::string, int> counts;
  for (std::string line; std::getline(trace, line);) {
    const std::string kind = line.substr(0, line.find('('));
    const int number = ++counts[kind];
    const bool names_a_file = line.find(R"("notes.txt")") != std::string::npos ||
                              line.find(R"("main.notes.89t")") != std::string::npos ||
                              line.find(R"("wexal-)") != std::string::npos;
    if (kind == "openat" && line.find("O_DIRECTORY") != std::string::npos &&
        line.find("O_TMPFILE") == std::string::npos && !names_a_file &&
        file_of(kind, line) != root.string() + "/work") {
      continue;  // a folder the loader looked in
    }
    if (file_of(kind, line).starts_with(root.string()) || names_a_file) {
      calls.push_back({kind, number, line});
    }
  }
  return calls;
}

// Whether a traced call works on the new file: unnamed, under its
// temporary name, or, once named, under the output's.
bool on_new_file(const Call& call) {
  return call.trace.find(".tmp>") != std::string::npos ||
         call.trace.find(">(deleted)") != std::string::npos ||
         (call.kind != "openat" &&
          call.trace.find(std::string(output_name) + ">") != std::string::npos);
}

// The exit code that a write in place must end with when `call` fails with
// `error`: the old file stays where it cannot be opened, looked at, locked
// or read, or its file system is not known to overwrite in place; is put
// back where the new one cannot be written or flushed; a file system that
// keeps no locks or reserves no room is written all the same; a close after
// the flush loses nothing.
int exit_code_in_place(const Call& call, const std::string& error) {
  if (call.kind == "pwrite64" || call.kind == "ftruncate" || call.kind == "fsync" ||
      (call.kind == "fallocate" && error != "EOPNOTSUPP")) {
    return 6;
  }
  if (call.kind == "close" || call.kind == "fallocate" ||
      (call.kind == "fcntl" && error == "ENOLCK")) {
    return 0;
  }
  return 3;
}

// A folder that refuses new files has the existing output written in place.
// The folder itself is opened before anything is created. The old output,
// opened for its attributes, is reached by its path alone where it may not
// be read.
int exit_code_for_open(const Call& call, const Scenario& scenario, bool on_output) {
  if (on_output && call.trace.find("O_RDONLY") != std::string::npos) {
    return scenario.exit_code;
  }
  return on_new_file(call) ? (scenario.old_output ? 0 : 3) : 3;
}

// The exit code that a failed system call must end the run with.
int exit_code_for(const Call& call, const Scenario& scenario, const std::string& error) {
  const bool on_input = call.trace.find(std::string(input_name) + ">") != std::string::npos ||
                        call.trace.find('"' + std::string(input_name) + '"') != std::string::npos;
  if (call.kind == "openat" && on_input) {
    return 2;
  }
  const bool on_output = call.trace.find(std::string(output_name) + ">") != std::string::npos ||
                         call.trace.find('"' + std::string(output_name) + '"') != std::string::npos;
  if (scenario.way == Way::in_place && on_output && call.kind != "faccessat2") {
    return exit_code_in_place(call, error);
  }
  if (call.kind == "openat") {
    return exit_code_for_open(call, scenario, on_output);
  }
  if (call.kind == "read" && on_input) {
    return 4;
  }
  // A file system that cannot flush a folder orders its renames itself.
  if (call.kind == "fsync" && error == "EINVAL" && !on_new_file(call)) {
    return scenario.exit_code;
  }
  // Nothing may count as written before it is on the disk, nor with bits
  // or attributes that would hide it from those who could read the old;
  // but the new file's close, once it is flushed and named, loses nothing.
  if ((call.kind == "write" && on_new_file(call)) ||
      (call.kind == "close" && call.trace.find(".tmp>") != std::string::npos) ||
      call.kind == "fsync" || call.kind == "fchmod" || call.kind.ends_with("xattr")) {
    return 6;
  }
  // A rename that fails, or an existing output that cannot be shown
  // writable, leaves the output as it was. A link that fails takes the
  // named way.
  if (call.kind == "renameat" || (call.kind == "faccessat2" && !on_input)) {
    return 3;
  }
  // Closing a fully read input, the folder, the old output or the named
  // new file, or showing a message, has nothing left to report a failure
  // to; an owner is given as far as it can be; a file that cannot be looked
  // at cannot be the input.
  return scenario.exit_code;
}

TEST_P(FaultInjectionTest, NoFailedSystemCallIsLost) {
  if (std::string(WEXAL_STRACE).empty()) {
    GTEST_SKIP() << "strace is not installed";
  }
  prepare();
  const Outcome unfailed = run(
      {std::string(input_name)},
      wrapped_in(strace({"-o", (capture_ / "trace").string(), "-y", "-e", "trace=" + traced_kinds},
                        GetParam().way)));
  const std::vector<Call> calls = traced_calls(capture_ / "trace", root_);
  if (calls.empty() && unfailed.exit_code != GetParam().exit_code) {
    GTEST_SKIP() << "strace cannot trace here: " << unfailed.err;
  }
  ASSERT_EQ(unfailed.exit_code, GetParam().exit_code);
  std::set<std::string> kinds;
  for (const Call& call : calls) {
    kinds.insert(call.kind);
  }
  const std::vector<std::string> expected_kinds =
      GetParam().way == Way::in_place
          ? std::vector<std::string>{"openat",     "read",  "pread64", "pwrite64", "close",
                                     "newfstatat", "fcntl", "fstatfs", "fsync"}
          : std::vector<std::string>{"openat",
                                     "read",
                                     "write",
                                     "close",
                                     GetParam().way == Way::named ? "renameat" : "linkat",
                                     "newfstatat",
                                     "fsync",
                                     "fchmod"};
  for (const std::string& kind : expected_kinds) {
    ASSERT_TRUE(kinds.contains(kind) || GetParam().exit_code != 0) << kind << " was not traced";
  }
  const std::string complete_file = read_file(work_ / output_name);

  // A link fails as where /proc is missing. A lock, a reservation and a
  // folder's flush each fail also as where the file system has no such
  // thing.
  const std::map<std::string, std::vector<std::string>> errors = {
      {"read", {"EIO"}},
      {"write", {"ENOSPC"}},
      {"close", {"EIO"}},
      {"openat", {"EACCES"}},
      {"renameat", {"EXDEV"}},
      {"newfstatat", {"EACCES"}},
      {"fchmod", {"EPERM"}},
      {"faccessat2", {"EROFS"}},
      {"fsync", {"EIO", "EINVAL"}},
      {"fchown", {"EPERM"}},
      {"flistxattr", {"EIO"}},
      {"fgetxattr", {"EIO"}},
      {"listxattr", {"EIO"}},
      {"getxattr", {"EIO"}},
      {"fsetxattr", {"ENOTSUP"}},
      {"linkat", {"ENOENT"}},
      {"unlinkat", {"EACCES"}},
      {"fcntl", {"EINVAL", "ENOLCK"}},
      {"fallocate", {"ENOSPC", "EOPNOTSUPP"}},
      {"pread64", {"EIO"}},
      {"pwrite64", {"ENOSPC"}},
      {"ftruncate", {"EIO"}},
      {"fstatfs", {"EIO"}}};
  for (const Call& call : calls) {
    for (const std::string& error : errors.at(call.kind)) {
      prepare();
      const Outcome failed = run(
          {std::string(input_name)},
          wrapped_in(strace(
              {"-o", "/dev/null", "-e", "trace=" + call.kind, "-e",
               "inject=" + call.kind + ":error=" + error + ":when=" + std::to_string(call.number)},
              GetParam().way)));
      const bool message_lost =
          call.kind == "write" && call.trace.find("stdout>") != std::string::npos;
      expect_outcome(
          call.kind + " #" + std::to_string(call.number) + " with " + error + ": " + call.trace,
          exit_code_for(call, GetParam(), error), message_lost, failed, complete_file);
    }
  }
}

TEST_P(FaultInjectionTest, ReportsATemporaryFileThatCannotBeRemoved) {
  if (std::string(WEXAL_STRACE).empty()) {
    GTEST_SKIP() << "strace is not installed";
  }
  if (GetParam().exit_code != 0) {
    GTEST_SKIP() << "the run writes no file";
  }
  prepare();
  // Only the named way leaves a name to remove. The first write is the
  // file's; the message comes after the removal.
  const Outcome failed = run(
      {std::string(input_name)},
      wrapped_in(strace({"-o", (capture_ / "trace").string(), "-e", "trace=write,unlinkat", "-e",
                         "inject=write:error=ENOSPC:when=1", "-e", "inject=unlinkat:error=EACCES"},
                        Way::named)));
  EXPECT_EQ(failed.exit_code, 6);
  std::set<std::string> left;
  for (const std::string& name : files_in(work_)) {
    if (name != input_name && name != output_name) {
      left.insert(name);
    }
  }
  ASSERT_EQ(left.size(), 1U);
  std::string message = message_for(6);
  message.append(*left.begin()).append(" couldn't be removed\n");
  EXPECT_EQ(failed.out, message);
  if (GetParam().old_output) {
    EXPECT_EQ(read_file(work_ / output_name), *GetParam().old_output);
  }
}

// Runs wexal with the allocation shim preloaded and `settings` in its
// environment, the named way or not.
RunOptions with_allocation_shim(const std::vector<std::string>& settings, Way through) {
  std::vector<std::string> wrapper = {"/usr/bin/env"};
  if (through != Way::unnamed) {
    const std::vector<std::string> way = way_environment(through, WEXAL_ALLOCATION_FAULTS);
    wrapper.insert(wrapper.end(), way.begin(), way.end());
  } else {
    wrapper.emplace_back("LD_PRELOAD=" WEXAL_ALLOCATION_FAULTS);
  }
  wrapper.insert(wrapper.end(), settings.begin(), settings.end());
  return wrapped_in(wrapper);
}

TEST_P(FaultInjectionTest, NoFailedAllocationIsLost) {
  if (WEXAL_SANITIZED) {
    GTEST_SKIP() << "a sanitizer's runtime does the allocations itself";
  }
  prepare();
  const std::filesystem::path counts_file = capture_ / "counts";
  const Outcome unfailed =
      run({std::string(input_name)},
          with_allocation_shim({"WEXAL_COUNTS=" + counts_file.string()}, GetParam().way));
  ASSERT_EQ(unfailed.exit_code, GetParam().exit_code) << unfailed.err;
  long count = 0;
  std::ifstream(counts_file) >> count;
  ASSERT_GT(count, 0);
  const std::string complete_file = read_file(work_ / output_name);

  for (long number = 1; number <= count; ++number) {
    prepare();
    const Outcome failed =
        run({std::string(input_name)},
            with_allocation_shim({"WEXAL_FAIL=" + std::to_string(number)}, GetParam().way));
    // An allocation that the run can do without changes nothing.
    const int expected = failed.exit_code == GetParam().exit_code ? GetParam().exit_code : 8;
    expect_outcome("allocation #" + std::to_string(number), expected, false, failed, complete_file);
  }
}

// Whether a run with no arguments gets as far as its usage text under an
// address-space limit of `bytes`.
bool starts_within(rlim_t bytes, const std::filesystem::path& work,
                   const std::filesystem::path& capture) {
  RunOptions options;
  options.max_address_space = bytes;
  const Outcome result = run_wexal({}, work, capture, options);
  return result.exit_code == 1 && result.err.empty();
}

TEST_P(FaultInjectionTest, RunsOutOfMemoryCleanlyAtEveryLimit) {
  if (WEXAL_SANITIZED) {
    GTEST_SKIP() << "a sanitizer's runtime needs far more address space";
  }
  if (GetParam().way != Way::unnamed) {
    GTEST_SKIP() << "the hooks that take the other ways need memory of their own; their "
                    "allocations are failed one by one instead";
  }
  prepare();
  const Outcome unfailed = run({std::string(input_name)});
  ASSERT_EQ(unfailed.exit_code, GetParam().exit_code);
  const std::string complete_file = read_file(work_ / output_name);

  // The smallest limit, to a page, at which the program starts at all.
  constexpr rlim_t page = 4096;
  rlim_t low = page;
  rlim_t high = rlim_t{64} << 20U;
  ASSERT_TRUE(starts_within(high, work_, capture_));
  while (high - low > page) {
    const rlim_t middle = (low + high) / 2 / page * page;
    (starts_within(middle, work_, capture_) ? high : low) = middle;
  }
  // From there, page by page, until memory no longer runs out.
  int ran_out = 0;
  for (rlim_t limit = high; limit < high + (rlim_t{4} << 20U); limit += page) {
    prepare();
    RunOptions options;
    options.max_address_space = limit;
    const Outcome limited = run({std::string(input_name)}, options);
    if (limited.exit_code == GetParam().exit_code) {
      break;
    }
    ++ran_out;
    expect_outcome("memory limited to " + std::to_string(limit) + " bytes", 8, false, limited,
                   complete_file);
  }
  EXPECT_GT(ran_out, 0) << "no limit made the run run out of memory";
}

// Where the run flushes: the new file before it takes the output's name,
// and the folder after, so that a power cut leaves the old file or the
// whole new one.
TEST_P(FaultInjectionTest, FlushesTheFileBeforeItIsNamedAndTheFolderAfter) {
  if (std::string(WEXAL_STRACE).empty()) {
    GTEST_SKIP() << "strace is not installed";
  }
  if (GetParam().exit_code != 0) {
    GTEST_SKIP() << "the run writes no file";
  }
  if (GetParam().way == Way::in_place) {
    GTEST_SKIP() << "a write in place names nothing: its flush is failed in turn instead";
  }
  prepare();
  const Outcome traced =
      run({std::string(input_name)}, wrapped_in(strace({"-o", (capture_ / "trace").string(), "-y",
                                                        "-e", "trace=fsync,linkat,renameat,close"},
                                                       GetParam().way)));
  ASSERT_EQ(traced.exit_code, 0);
  std::vector<std::string> steps;
  int named_yet = 0;
  for (const Call& call : traced_calls(capture_ / "trace", root_)) {
    if (call.trace.find(std::string(input_name) + ">") != std::string::npos) {
      continue;
    }
    const bool names = call.kind == "linkat" || call.kind == "renameat";
    // Before the new file is named, the output's name is the old output's,
    // opened for its attributes.
    const bool on_old_output =
        named_yet == 0 && call.trace.find(std::string(output_name) + ">") != std::string::npos;
    named_yet += names ? 1 : 0;
    steps.push_back(names           ? call.kind
                    : on_old_output ? call.kind + " old output"
                                    : call.kind + (on_new_file(call) ? " file" : " folder"));
  }
  std::vector<std::string> expected = {"fsync file", "close file", "renameat", "fsync folder",
                                       "close folder"};
  if (GetParam().old_output) {
    expected.insert(expected.begin(), "close old output");
  }
  if (GetParam().way == Way::unnamed) {
    // Linked in under a temporary name where an output is to be replaced.
    expected = {"fsync file", "linkat", "close file", "fsync folder", "close folder"};
    if (GetParam().old_output) {
      expected.insert(expected.begin() + 2, "renameat");
      expected.insert(expected.begin(), "close old output");
    }
  }
  EXPECT_EQ(steps, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FaultInjectionTest,
    testing::Values(Scenario{"WorkedExample", "ab\nc", std::nullopt, 0},
                    Scenario{"ReplacesAnOldOutput", "ab\nc", "old", 0},
                    // Read in several calls, written in one large one.
                    Scenario{"LargeText", std::string(64000, 'a'), "old", 0},
                    Scenario{"TooLong", std::string(65534, 'a'), "old", 5},
                    Scenario{"NamedWayWorkedExample", "ab\nc", std::nullopt, 0, Way::named},
                    Scenario{"NamedWayReplacesAnOldOutput", "ab\nc", "old", 0, Way::named},
                    // Grown, then cut.
                    Scenario{"InPlaceGrows", "ab\nc", "old", 0, Way::in_place},
                    Scenario{"InPlaceShrinks", "ab\nc", std::string(500, 'o'), 0, Way::in_place}),
    [](const auto& info) { return std::string(info.param.name); });

using DescriptorLimitTest = LinuxRunTest;

TEST_F(DescriptorLimitTest, NeverSkipsAFlushForWantOfADescriptor) {
  // The run needs its input, the folder and the new file open at once;
  // with fewer descriptors it must fail before anything is created.
  if (std::string(WEXAL_STRACE).empty()) {
    GTEST_SKIP() << "strace is not installed";
  }
  for (int limit = 3; limit <= 8; ++limit) {
    SCOPED_TRACE("at most " + std::to_string(limit) + " files open");
    write_file(work_ / input_name, "ab\nc");
    write_file(work_ / output_name, "old");
    const std::string nofile = std::to_string(limit);
    const std::string nofile_option =
        std::string("--nofile=").append(nofile).append(":").append(nofile);
    const Outcome result =
        run({std::string(input_name)},
            wrapped_in(strace({"-f", "-o", (capture_ / "trace").string(), "-y", "-e", "trace=fsync",
                               "/usr/bin/prlimit", nofile_option})));
    std::ifstream trace(capture_ / "trace");
    int flushes = 0;
    for (std::string line; std::getline(trace, line);) {
      if (line.find("fsync(") != std::string::npos && line.find(" = 0") != std::string::npos) {
        ++flushes;
      }
    }
    if (result.exit_code == 127) {
      // Too few for the loader to start the program at all.
      EXPECT_TRUE(result.err.find("cannot open shared object file") != std::string::npos)
          << result.err;
    } else if (result.exit_code == 0) {
      EXPECT_EQ(flushes, 2) << "the file and its folder are both flushed";
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_TRUE(result.exit_code == 2 || result.exit_code == 3) << result.exit_code;
      EXPECT_EQ(result.out, message_for(result.exit_code));
      EXPECT_EQ(result.err, "");
    }
    const std::string output = read_file(work_ / output_name);
    EXPECT_TRUE(output == "old" || result.exit_code == 0) << "a failed run changed the output";
    EXPECT_EQ(files_in(work_),
              (std::set<std::string>{std::string(input_name), std::string(output_name)}));
  }
}

// Writes to `path` until the disk it is on is full.
void fill(const std::filesystem::path& path) {
  std::FILE* filler = std::fopen(path.c_str(), "wb");
  EXPECT_NE(filler, nullptr);
  const std::string page(4096, 'f');
  while (filler != nullptr && std::fwrite(page.data(), 1, page.size(), filler) == page.size() &&
         std::fflush(filler) == 0) {
  }
  if (filler != nullptr) {
    static_cast<void>(std::fclose(filler));
  }
}

class FullDiskTest : public LinuxRunTest {
 protected:
  void expect_write_failure(const std::string& input, const std::string& output) const {
    const Outcome result = run({input});
    EXPECT_EQ(result.exit_code, 6);
    EXPECT_EQ(result.out, "\n" + output + " couldn't be written\n");
    EXPECT_EQ(result.err, "");
  }
};

// Mounting changes the machine: only in CI, or when asked.
bool mounts_allowed() {
  const char* ci = std::getenv("CI");
  const char* allowed = std::getenv("WEXAL_TEST_MOUNT");
  return (ci != nullptr && std::string(ci) == "true") ||
         (allowed != nullptr && std::string(allowed) == "1");
}

TEST_F(FullDiskTest, ReportsAFileSystemThatIsFull) {
  if (!mounts_allowed()) {
    GTEST_SKIP() << "mounts a file system: set CI=true or WEXAL_TEST_MOUNT=1";
  }
  const std::filesystem::path disk = work_ / "disk";
  std::filesystem::create_directory(disk);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "no small file system can be mounted here (" << std::strerror(errno)
                 << "): that needs root";
  }
  // No assertion may end the test before the disk is unmounted.
  write_file(disk / input_name, std::string(20000, 'a'));
  write_file(disk / output_name, "an old, valid file");
  fill(disk / "filler");
  expect_write_failure("disk/" + std::string(input_name), "disk/" + std::string(output_name));
  EXPECT_EQ(read_file(disk / input_name), std::string(20000, 'a'));
  EXPECT_EQ(read_file(disk / output_name), "an old, valid file");
  // Written in place, where the folder refuses a new file: the old file
  // stays whole there too.
  // The room is reserved first: not a byte of the old file is written.
  if (runs_natively() && !std::string(WEXAL_STRACE).empty()) {
    const std::filesystem::path trace = capture_ / "trace";
    const Outcome in_place =
        run({"disk/" + std::string(input_name)},
            wrapped_in(strace({"-o", trace.string(), "-y", "-e", "trace=write,pwrite64", "-E",
                               std::string("LD_PRELOAD=") + WEXAL_RUN_HOOKS, "-E",
                               "WEXAL_REFUSE_CREATE=1"})));
    EXPECT_EQ(in_place.exit_code, 6);
    EXPECT_EQ(in_place.out, "\ndisk/" + std::string(output_name) + " couldn't be written\n");
    EXPECT_EQ(read_file(disk / output_name), "an old, valid file");
    EXPECT_EQ(read_file(trace).find(std::string(output_name) + ">"), std::string::npos)
        << read_file(trace);
  }
  EXPECT_EQ(files_in(disk),
            (std::set<std::string>{std::string(input_name), std::string(output_name), "filler"}));
  EXPECT_EQ(umount2(disk.c_str(), MNT_DETACH), 0);
}

// Writes `bytes` bytes to `path`, or as many as the disk takes.
void fill_with(const std::filesystem::path& path, std::uintmax_t bytes) {
  std::FILE* filler = std::fopen(path.c_str(), "wb");
  EXPECT_NE(filler, nullptr);
  const std::string page(4096, 'f');
  for (std::uintmax_t written = 0; filler != nullptr && written < bytes; written += page.size()) {
    if (std::fwrite(page.data(), 1, page.size(), filler) != page.size() ||
        std::fflush(filler) != 0) {
      break;
    }
  }
  if (filler != nullptr) {
    static_cast<void>(std::fclose(filler));
  }
}

TEST_F(FullDiskTest, NeverWritesInPlaceOnACopyOnWriteFileSystem) {
  // On btrfs even bytes written over need new room, and a full disk could
  // leave neither the old file nor the new: whatever its fill, the write in
  // place is refused before a byte is written.
  if (!mounts_allowed()) {
    GTEST_SKIP() << "mounts a file system: set CI=true or WEXAL_TEST_MOUNT=1";
  }
  if (!std::filesystem::exists("/usr/sbin/mkfs.btrfs") || !runs_natively()) {
    GTEST_SKIP() << "needs mkfs.btrfs (btrfs-progs), and a run of this machine's wexal";
  }
  // NOLINTNEXTLINE(cert-env33-c): the system's own tools make the disk
  if (std::system("losetup -f >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no loop device to mount a btrfs image on";
  }
  // A mount namespace of this test's own: the mount goes when it ends, and
  // the loop device with it (mount -o loop sets autoclear).
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "no mount namespace of its own (" << std::strerror(errno)
                 << "): that needs root";
  }
  const std::filesystem::path image = root_ / "btrfs.img";
  const std::filesystem::path disk = work_ / "disk";
  std::filesystem::create_directory(disk);
  { std::ofstream(image, std::ios::binary).close(); }
  std::filesystem::resize_file(image, std::uintmax_t{256} << 20U);
  // NOLINTNEXTLINE(cert-env33-c)
  ASSERT_EQ(std::system(("mkfs.btrfs -q " + image.string() + " >/dev/null 2>&1").c_str()), 0);
  // NOLINTNEXTLINE(cert-env33-c)
  ASSERT_EQ(std::system(("mount -o loop " + image.string() + " " + disk.string()).c_str()), 0);
  // No assertion may end the test before the disk is unmounted.
  const std::string old_output = std::string(3000, 'o') + "end";
  write_file(disk / input_name, std::string(20000, 'a'));
  const RunOptions refused =
      wrapped_in({"/usr/bin/env", "LD_PRELOAD=" WEXAL_RUN_HOOKS,
                  "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0", "WEXAL_REFUSE_CREATE=1"});
  for (const std::uintmax_t filled :
       {std::uintmax_t{0}, std::uintmax_t{90} << 20U, std::uintmax_t{1} << 30U}) {
    SCOPED_TRACE(std::to_string(filled >> 20U) + " MiB filled");
    write_file(disk / output_name, old_output);
    fill_with(disk / "filler", filled);
    const Outcome result = run({"disk/" + std::string(input_name)}, refused);
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_EQ(result.out, "\ndisk/" + std::string(output_name) + " couldn't be created\n");
    EXPECT_EQ(read_file(disk / output_name), old_output);
    // Where a new file may be made, it is.
    std::filesystem::remove(disk / "filler");
    const Outcome replaced = run({"disk/" + std::string(input_name)});
    EXPECT_EQ(replaced.exit_code, 0) << replaced.out;
  }
  EXPECT_EQ(umount2(disk.c_str(), MNT_DETACH), 0);
}

}  // namespace
}  // namespace wexal::test
