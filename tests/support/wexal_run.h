#pragma once

// Runs wexal as a user does, on real files in a temporary folder, and
// checks the files it writes, also with libtifiles2.
//
// WEXAL_BINARY names another wexal to test, WEXAL_LAUNCHER a program to start
// it with: a Windows wexal.exe runs under tests/wine-run.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace wexal::test {

namespace fs = std::filesystem;

inline const std::string usage_text =
    "\nUsage: Wexal <file> [<TI foldername>]\n  Default TI foldername: main\n";

std::string read_file(const fs::path& path);
void write_file(const fs::path& path, const std::string& bytes);
std::set<std::string> files_in(const fs::path& dir);

// Whether the wexal under test is a Windows program.
bool on_windows();

// Whether it runs without a launcher (an emulator, Wine): only then can a
// library built for this machine be loaded into it.
bool runs_natively();

struct Outcome {
  int exit_code = -1;
  std::string out;  // with LF line ends, whatever the system's console uses
  std::string err;
};

struct RunOptions {
  rlim_t max_file_size = RLIM_INFINITY;
  std::vector<std::string> wrapper;  // a command that runs wexal, strace say
  bool closed_stdout = false;        // standard output a pipe that nobody reads
  rlim_t max_address_space = RLIM_INFINITY;
  // The wexal under test is run through a descriptor the run is started
  // with, so that another user may run it where the build's folders are
  // closed to that user (as /root is).
  bool binary_by_descriptor = false;
  // A library the run is started with open, for LD_PRELOAD=/proc/self/fd/4,
  // for the same reason.
  std::string library_by_descriptor;
};

// The descriptor that RunOptions::library_by_descriptor is open on.
inline const std::string preloaded_by_descriptor = "/proc/self/fd/4";

inline RunOptions wrapped_in(std::vector<std::string> wrapper) {
  RunOptions options;
  options.wrapper = std::move(wrapper);
  return options;
}

inline RunOptions with_file_size_limit(rlim_t bytes) {
  RunOptions options;
  options.max_file_size = bytes;
  return options;
}

// Starts wexal with `args` in `cwd`; standard output and error go to files
// in `capture`, apart from the folder under test.
pid_t start_wexal(const std::vector<std::string>& args, const fs::path& cwd,
                  const fs::path& capture, const RunOptions& options = {});

// Waits for a started run to end. A run ended by a signal has the exit
// code 128 + the signal's number, as a shell shows it.
Outcome finish_wexal(pid_t pid, const fs::path& capture);

inline Outcome run_wexal(const std::vector<std::string>& args, const fs::path& cwd,
                         const fs::path& capture, const RunOptions& options = {}) {
  return finish_wexal(start_wexal(args, cwd, capture, options), capture);
}

// Checks a written file against the body that its input should give, then
// has libtifiles2 read it as the calculator's link software would.
void expect_text_variable(const fs::path& path, const std::string& folder, const std::string& name,
                          const std::string& body);

// Names a table row in test output by its name rather than its bytes.
template <typename Case>
requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A fresh folder to work in, and one beside it for the captured output.
class WexalTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  [[nodiscard]] Outcome run(const std::vector<std::string>& args,
                            const RunOptions& options = {}) const {
    return run_wexal(args, work_, capture_, options);
  }

  // Runs a conversion that must succeed silently.
  void convert(const std::vector<std::string>& args) const;

  // How to run wexal as a user without root's powers over files: as root on
  // Linux, as nobody (with runuser); else as the user the tests run as.
  // Nothing where root has no runuser, or wexal runs under an emulator. The
  // run's folder is then reached from its current directory alone.
  [[nodiscard]] static std::optional<RunOptions> unprivileged();

  // Gives a file or folder to the user of unprivileged() runs.
  static void give_to_unprivileged(const fs::path& path);

  fs::path root_;
  fs::path work_;
  fs::path capture_;
};

}  // namespace wexal::test
