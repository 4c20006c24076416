/*
 * Runs the program under test in a child process and gathers its exit code and output for the
 * tests. start_wexal builds the command line and forks, the child redirects its output into files
 * in the capture folder, and finish_wexal waits and reads those files, so both calls need the same
 * folder. Which program runs is settled once, from the environment or the built-in default, and
 * also decides how output and privileges are handled. The fixture gives a test its own temporary
 * folders, and expect_text_variable checks a written file both byte by byte and through
 * libtifiles2.
 */
#include "wexal_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include "tifiles_reader.h"

namespace wexal::test {

using namespace std::string_literals;

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Names are relative to the folder, and subfolders are listed as well as the files in them.
std::set<std::string> files_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    names.insert(fs::relative(entry.path(), dir).string());
  }
  return names;
}

namespace {

struct Program {
  std::string binary;
  std::string launcher;
  bool windows = false;
};

// The environment is read on the first call only; changing the variables later has no effect. A
// binary ending in .exe is taken as a Windows build.
const Program& program_under_test() {
  static const Program program = [] {
    const char* binary = std::getenv("WEXAL_BINARY");
    const char* launcher = std::getenv("WEXAL_LAUNCHER");
    Program named{binary != nullptr ? binary : WEXAL_BINARY, launcher != nullptr ? launcher : ""};
    named.windows = named.binary.ends_with(".exe");
    return named;
  }();
  return program;
}

// Windows writes the console's line ends as CR LF: checks that every LF has
// its CR, and gives the text with LF line ends.
std::string from_console_text(const std::string& text) {
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\r\n") == 0) {
      // Skips the CR so that the append below adds the LF: "a\r\nb" becomes "a\nb". A CR without
      // an LF is kept.
      ++i;
    } else {
      EXPECT_NE(text[i], '\n') << "an LF without its CR in " << testing::PrintToString(text);
    }
    lines += text[i];
  }
  return lines;
}

std::uint32_t little_endian(const std::string& bytes) {
  std::uint32_t value = 0;
  // Goes from the last byte, the most significant, to the first: the bytes 34 12 give 0x1234.
  for (std::size_t i = bytes.size(); i-- > 0;) {
    value = (value << 8U) | static_cast<unsigned char>(bytes[i]);
  }
  return value;
}

// 300, which is 0x012C, gives the bytes 01 2C. Bits above the low 16 are dropped.
std::string big_endian_word(std::size_t value) {
  return {static_cast<char>((value >> 8U) & 0xFFU), static_cast<char>(value & 0xFFU)};
}

}  // namespace

bool on_windows() { return program_under_test().windows; }

bool runs_natively() { return program_under_test().launcher.empty(); }

namespace {

// The first number after the standard streams; the library, when asked for, takes the next one, 4.
constexpr int binary_descriptor = 3;

// The forked child: its output to the capture's files, the descriptors,
// limits and signal dispositions the options ask for, then the program.
[[noreturn]] void become_wexal(std::vector<char*>& argv, const fs::path& cwd,
                               const fs::path& capture, const RunOptions& options) {
  const Program& program = program_under_test();
  // The capture files are created before chdir, so a relative capture path is still resolved from
  // the parent's folder. The opens further down and execv come after it and resolve relative paths
  // from cwd.
  int out = creat((capture / "stdout").c_str(), 0600);
  const int err = creat((capture / "stderr").c_str(), 0600);
  std::array<int, 2> pipe_ends{};
  // With its read end closed the pipe has no reader, so the program's first write to standard
  // output meets a broken pipe.
  if (options.closed_stdout && (pipe(pipe_ends.data()) != 0 || close(pipe_ends[0]) != 0)) {
    _exit(127);
  }
  out = options.closed_stdout ? pipe_ends[1] : out;
  if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(cwd.c_str()) != 0) {
    _exit(127);
  }
  if (options.binary_by_descriptor) {
    const int binary = open(program.binary.c_str(), O_RDONLY);  // NOLINT(*-vararg)
    // dup2 gives the file a fixed number that stays open across execv. Output already sits on 1
    // and 2 by now, so overwriting whatever held 3 or 4 does no harm.
    if (binary < 0 || dup2(binary, binary_descriptor) < 0) {
      _exit(127);
    }
  }
  if (!options.library_by_descriptor.empty()) {
    // NOLINTNEXTLINE(*-vararg)
    const int library = open(options.library_by_descriptor.c_str(), O_RDONLY);
    if (library < 0 || dup2(library, binary_descriptor + 1) < 0) {
      _exit(127);
    }
  }
  // The run starts with the signal dispositions a shell gives it, and
  // leaves no core file among the files a test looks at.
  const rlimit fsize{options.max_file_size, options.max_file_size};
  const rlimit address_space{options.max_address_space, options.max_address_space};
  const rlimit no_core{0, 0};
  // Ignored signals stay ignored across execv, so both are reset here: a write to a broken pipe or
  // past the size limit then ends the program by its signal.
  if (std::signal(SIGPIPE, SIG_DFL) == SIG_ERR || std::signal(SIGXFSZ, SIG_DFL) == SIG_ERR ||
      setrlimit(RLIMIT_FSIZE, &fsize) != 0 || setrlimit(RLIMIT_CORE, &no_core) != 0 ||
      setrlimit(RLIMIT_AS, &address_space) != 0) {
    _exit(127);
  }
  execv(argv[0], argv.data());
  // Reached only when execv fails. _exit skips the exit handlers and buffered output that the
  // child inherited from the test process.
  _exit(127);
}

}  // namespace

pid_t start_wexal(const std::vector<std::string>& args, const fs::path& cwd,
                  const fs::path& capture, const RunOptions& options) {
  const Program& program = program_under_test();
  // The order is wrapper, launcher, program, arguments, for example: runuser -u nobody --
  // /proc/self/fd/3 and then args. That path is looked up in the process that executes it, so the
  // descriptor has to pass through the wrapper.
  std::vector<std::string> strings = options.wrapper;
  if (!program.launcher.empty()) {
    strings.push_back(program.launcher);
  }
  strings.push_back(options.binary_by_descriptor
                        ? "/proc/self/fd/" + std::to_string(binary_descriptor)
                        : program.binary);
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(strings.size() + 1);
  // argv points into the strings, so the vector must not change from here until the child has
  // called execv.
  for (std::string& string : strings) {
    argv.push_back(string.data());
  }
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    become_wexal(argv, cwd, capture, options);
  }
  // A failed fork comes back as -1, unchecked here.
  return pid;
}

Outcome finish_wexal(pid_t pid, const fs::path& capture) {
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome run;
  // A run ended by a signal is reported as a shell does it: SIGTERM, 15, gives 143.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const std::string out = read_file(capture / "stdout");
  // Only standard output has its line ends converted; standard error is kept as written.
  run.out = program_under_test().windows ? from_console_text(out) : out;
  run.err = read_file(capture / "stderr");
  return run;
}

void expect_text_variable(const fs::path& path, const std::string& folder, const std::string& name,
                          const std::string& body) {
  SCOPED_TRACE(path.string());
  const std::string file = read_file(path);
  // 90 bytes (0x5A) come before the body and 2 after it: a body of 5 bytes makes a file of 97.
  // Stopping on a wrong size also keeps the offsets below within the file.
  ASSERT_EQ(file.size(), body.size() + 92);
  EXPECT_EQ(file.substr(0, 10), "**TI89**\x01\x00"s);
  EXPECT_EQ(little_endian(file.substr(0x4C, 4)), file.size());
  // The size word counts the two bytes 00 01 that follow it as well as the body: 5 bytes of body
  // give 00 07 00 01. The s suffix keeps the zero byte in the literal.
  EXPECT_EQ(file.substr(0x56, 4), big_endian_word(body.size() + 2) + "\x00\x01"s);
  EXPECT_EQ(file.substr(0x5A, body.size()), body);

  const std::optional<TifilesView> view = read_with_tifiles(path.string());
  ASSERT_TRUE(view.has_value()) << "libtifiles2 does not take it";
  EXPECT_TRUE(view->is_ti89);
  EXPECT_EQ(view->comment, "Created with Wexal");
  EXPECT_EQ(view->entry_count, 1U);
  EXPECT_EQ(view->folder, folder);
  EXPECT_EQ(view->name, name);
  EXPECT_EQ(view->type, 0x0BU);
  EXPECT_EQ(view->data, big_endian_word(body.size() + 2) + "\x00\x01"s + body);
  EXPECT_EQ(view->checksum, view->stored_checksum);
}

void WexalTest::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "wexal-XXXXXX").string();
  // mkdtemp replaces the X's in place. If it fails, root_ is still empty and TearDown removes
  // nothing.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  // The capture folder lies beside the work folder, so captured output never shows up among the
  // files a test lists there.
  work_ = root_ / "work";
  capture_ = root_ / "capture";
  fs::create_directory(work_);
  fs::create_directory(capture_);
}

void WexalTest::TearDown() {
  if (!root_.empty()) {
    fs::remove_all(root_);
  }
}

namespace {

bool drops_root() { return !on_windows() && geteuid() == 0; }

// Has to be the number of the user that unprivileged() names to runuser, or files given away would
// belong to someone else.
constexpr uid_t nobody = 65534;

}  // namespace

// Default options mean that no change of user is needed; nullopt means that the test runs as root
// and cannot drop it here.
std::optional<RunOptions> WexalTest::unprivileged() {
  if (!drops_root()) {
    return RunOptions{};
  }
  // An emulator's launcher may lie where the other user cannot reach it;
  // the native run tests the same code.
  const fs::path runuser = "/usr/sbin/runuser";
  if (!fs::exists(runuser) || !runs_natively()) {
    return std::nullopt;
  }
  RunOptions options;
  options.wrapper = {runuser.string(), "-u", "nobody", "--"};
  // The child opens the binary while still root, so the other user needs no access to the folders
  // leading to it.
  options.binary_by_descriptor = true;
  return options;
}

// Changes the owner of this one path, not of what a folder contains.
void WexalTest::give_to_unprivileged(const fs::path& path) {
  if (drops_root()) {
    ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0) << path;
  }
}

// Expects a silent success: exit code 0 and nothing on either stream.
void WexalTest::convert(const std::vector<std::string>& args) const {
  const Outcome result = run(args);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

}  // namespace wexal::test
