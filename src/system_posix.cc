#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "system.h"

namespace wexal::sys {

namespace {

// The temporary file that an interrupt removes; empty when there is none.
// A fixed buffer, since the handler may use nothing that allocates. Paths
// longer than it are refused by create_temporary.
std::array<char, 4096> temporary_path;     // NOLINT(*-non-const-global-variables)
volatile std::sig_atomic_t has_temporary;  // NOLINT(*-non-const-global-variables)

constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP};  // NOLINT(*-avoid-c-arrays)

extern "C" void remove_and_end(int signal_number) {
  if (has_temporary != 0) {
    static_cast<void>(unlink(temporary_path.data()));
  }
  static_cast<void>(std::signal(signal_number, SIG_DFL));
  static_cast<void>(std::raise(signal_number));
}

sigset_t interrupt_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : interrupts) {
    sigaddset(&set, signal_number);
  }
  return set;
}

// Keeps interrupts waiting while the temporary file and its record change
// together, so that the handler never sees one without the other.
class InterruptsHeld {
 public:
  InterruptsHeld() {
    const sigset_t set = interrupt_set();
    sigprocmask(SIG_BLOCK, &set, &before_);
  }
  ~InterruptsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
  InterruptsHeld(InterruptsHeld&&) = delete;
  InterruptsHeld& operator=(InterruptsHeld&&) = delete;

 private:
  sigset_t before_{};
};

FileId id_from(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

void prepare_process() {
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
  static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
  struct sigaction action {};
  action.sa_handler = remove_and_end;
  action.sa_mask = interrupt_set();
  for (const int signal_number : interrupts) {
    struct sigaction before {};
    // An interrupt ignored by whoever started the run stays ignored.
    if (sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
      static_cast<void>(sigaction(signal_number, &action, nullptr));
    }
  }
}

Fd open_input(const char* path) {
  return open(path, O_RDONLY | O_CLOEXEC);  // NOLINT(*-vararg): the system's own form
}

std::ptrdiff_t read_some(Fd file, char* data, std::size_t size) {
  for (;;) {
    const ssize_t got = read(file, data, size);
    if (got >= 0 || errno != EINTR) {
      return got;
    }
  }
}

bool write_all(Fd file, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(file, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// A close interrupted by a signal may or may not have closed; retrying could
// close another file, so it counts as done.
bool close_file(Fd file) { return close(file) == 0 || errno == EINTR; }

std::optional<FileId> id_of(Fd file) {
  struct stat status {};
  if (fstat(file, &status) != 0) {
    return std::nullopt;
  }
  return id_from(status);
}

std::optional<Entry> look_at(const char* path) {
  struct stat status {};
  if (lstat(path, &status) != 0) {
    return std::nullopt;
  }
  Entry entry{id_from(status), S_ISREG(status.st_mode), true, status.st_mode & 07777U};
  if (entry.regular_file) {
    entry.writable = faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
  }
  return entry;
}

Fd create_temporary(const char* path) {
  const std::size_t length = std::strlen(path);
  if (length >= temporary_path.size()) {
    errno = ENAMETOOLONG;
    return no_file;
  }
  const InterruptsHeld held;
  // NOLINTNEXTLINE(*-vararg): the system's own form
  const Fd file = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (file != no_file) {
    std::memcpy(temporary_path.data(), path, length + 1);
    has_temporary = 1;
  }
  return file;
}

void set_permissions(Fd temporary, unsigned permissions) {
  static_cast<void>(fchmod(temporary, permissions));
}

bool rename_temporary(const char* temporary, const char* path) {
  const InterruptsHeld held;
  if (std::rename(temporary, path) != 0) {
    return false;
  }
  has_temporary = 0;
  return true;
}

bool remove_temporary(const char* temporary) {
  const InterruptsHeld held;
  if (unlink(temporary) != 0) {
    return false;
  }
  has_temporary = 0;
  return true;
}

std::uint64_t process_seed() {
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  return (static_cast<std::uint64_t>(getpid()) << 32U) ^ static_cast<std::uint64_t>(ticks);
}

}  // namespace wexal::sys
