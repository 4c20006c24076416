#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "system.h"

namespace wexal::sys {

namespace {

// The temporary file that a signal removes, kept in fixed buffers: the
// handler may use nothing that allocates, and nor may the run while the
// file exists. Paths longer than the buffer are refused by create_temporary.
std::array<char, 4096> temporary_path;     // NOLINT(*-non-const-global-variables)
volatile std::sig_atomic_t has_temporary;  // NOLINT(*-non-const-global-variables)
const char* final_path = nullptr;          // NOLINT(*-non-const-global-variables)
Fd directory = no_file;      // NOLINT(*-non-const-global-variables): the folder of both
mode_t creation_mask = 022;  // NOLINT(*-non-const-global-variables): the umask

// Every signal whose default action ends the process, apart from SIGPIPE
// and SIGXFSZ, which are ignored. Those a system lacks are left out.
// NOLINTNEXTLINE(*-avoid-c-arrays): its length depends on the system
constexpr int ending_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS, SIGFPE,  SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGVTALRM, SIGPROF, SIGSYS, SIGXCPU,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

extern "C" void remove_and_end(int signal_number) {
  if (has_temporary != 0) {
    static_cast<void>(unlink(temporary_path.data()));
  }
  // Raised again with the default action, the signal waits in the mask
  // until this handler returns, then ends the process as it would have.
  static_cast<void>(std::signal(signal_number, SIG_DFL));
  static_cast<void>(std::raise(signal_number));
}

template <typename Visit>
void for_each_ending_signal(Visit visit) {
  for (const int signal_number : ending_signals) {
    visit(signal_number);
  }
#ifdef SIGRTMIN
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    visit(signal_number);
  }
#endif
}

sigset_t ending_set() {
  sigset_t set;
  sigemptyset(&set);
  for_each_ending_signal([&](int signal_number) { sigaddset(&set, signal_number); });
  return set;
}

// Keeps signals waiting while the temporary file and its record change
// together, so that the handler never sees one without the other.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t set = ending_set();
    sigprocmask(SIG_BLOCK, &set, &before_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  SignalsHeld(SignalsHeld&&) = delete;
  SignalsHeld& operator=(SignalsHeld&&) = delete;

 private:
  sigset_t before_{};
};

FileId id_from(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// The folder that a path's entry is in, open for flushing; no_file when it
// cannot be opened (a folder that may be written but not read), which
// costs only the flush.
Fd open_folder_of(const char* path) {
  std::array<char, temporary_path.size()> folder{};
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    folder[0] = '.';
  } else {
    std::memcpy(folder.data(), path, static_cast<std::size_t>(slash - path) + 1);
  }
  // NOLINTNEXTLINE(*-vararg): the system's own form
  return open(folder.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

void close_folder() {
  if (directory != no_file) {
    static_cast<void>(close(directory));
    directory = no_file;
  }
}

#ifdef __linux__
// Copies the access list and the user's own attributes; the system's and
// the security modules' belong to the new file as it is.
void copy_extended_attributes(const char* from, Fd to) {
  static std::array<char, 65536> names;  // the largest list Linux gives
  static std::array<char, 65536> value;  // and the largest value
  const ssize_t listed = llistxattr(from, names.data(), names.size());
  for (ssize_t at = 0; at < listed;) {
    const char* name = &names.at(static_cast<std::size_t>(at));
    at += static_cast<ssize_t>(std::strlen(name)) + 1;
    if (std::strcmp(name, "system.posix_acl_access") != 0 && std::strncmp(name, "user.", 5) != 0) {
      continue;
    }
    const ssize_t size = lgetxattr(from, name, value.data(), value.size());
    if (size >= 0) {
      static_cast<void>(fsetxattr(to, name, value.data(), static_cast<std::size_t>(size), 0));
    }
  }
}
#else
void copy_extended_attributes(const char* /*from*/, Fd /*to*/) {}
#endif

}  // namespace

void prepare_process() {
  creation_mask = umask(0);
  umask(creation_mask);
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
  static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
  struct sigaction action {};
  action.sa_handler = remove_and_end;
  action.sa_mask = ending_set();
  // One call a signal, as a run pays for each: a signal ignored by whoever
  // started the run is put back to ignored.
  for_each_ending_signal([&](int signal_number) {
    struct sigaction before {};
    if (sigaction(signal_number, &action, &before) == 0 && before.sa_handler == SIG_IGN) {
      static_cast<void>(sigaction(signal_number, &before, nullptr));
    }
  });
}

CharacterSize name_characters(std::string_view name) { return utf8_or_bytes(name); }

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
  Entry entry{id_from(status),         S_ISREG(status.st_mode), true,
              status.st_mode & 07777U, status.st_uid,           status.st_gid};
  if (entry.regular_file) {
    entry.writable = faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
  }
  return entry;
}

Fd create_temporary(const char* temporary, const char* path) {
  const std::size_t length = std::strlen(temporary);
  if (length >= temporary_path.size()) {
    errno = ENAMETOOLONG;
    return no_file;
  }
  const SignalsHeld held;
  // NOLINTNEXTLINE(*-vararg): the system's own form
  const Fd file = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (file != no_file) {
    std::memcpy(temporary_path.data(), temporary, length + 1);
    has_temporary = 1;
    final_path = path;
    const int error = errno;
    directory = open_folder_of(temporary);
    errno = error;
  }
  return file;
}

void take_attributes(Fd temporary, const std::optional<Entry>& existing, const char* path) {
  if (!existing || !existing->regular_file) {
    static_cast<void>(fchmod(temporary, 0666U & ~creation_mask));
    return;
  }
  // Another's file keeps its owner where the run may give it (as root), and
  // at least its group where the run is in it.
  if (fchown(temporary, existing->owner, existing->group) != 0 &&
      fchown(temporary, static_cast<uid_t>(-1), existing->group) != 0) {
    // The new file stays the run's user's and group's.
  }
  // Set-ID bits would give the replacing user's rights to whoever runs a
  // file that is not even a program.
  static_cast<void>(fchmod(temporary, existing->permissions & 0777U));
  copy_extended_attributes(path, temporary);
}

bool flush_file(Fd file) { return fsync(file) == 0; }

Renamed rename_temporary(bool /*replaces_file*/) {
  Renamed result;
  {
    const SignalsHeld held;
    if (std::rename(temporary_path.data(), final_path) != 0) {
      return result;
    }
    has_temporary = 0;
  }
  result.renamed = true;
  // A file system that cannot flush a folder (EINVAL) orders its renames
  // by itself.
  result.durable = directory == no_file || flush_file(directory) || errno == EINVAL;
  close_folder();
  return result;
}

bool remove_temporary() {
  close_folder();
  const SignalsHeld held;
  if (unlink(temporary_path.data()) != 0) {
    return false;
  }
  has_temporary = 0;
  return true;
}

Rewrite rewrite_in_place(const char* path, const FileId& existing, std::string_view bytes) {
  // Not a link, nor another file put there since it was looked at.
  // NOLINTNEXTLINE(*-vararg): the system's own form
  const Fd file = open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file == no_file) {
    return Rewrite::not_opened;
  }
  struct stat status {};
  if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || id_from(status) != existing) {
    static_cast<void>(close(file));
    return Rewrite::not_opened;
  }
  const SignalsHeld held;
  const bool written = write_all(file, bytes) &&
                       ftruncate(file, static_cast<off_t>(bytes.size())) == 0 && flush_file(file);
  const bool closed = close_file(file);
  return written && closed ? Rewrite::done : Rewrite::failed;
}

bool refused_by_folder() { return errno == EACCES || errno == EPERM; }

std::uint64_t process_seed() {
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  return (static_cast<std::uint64_t>(getpid()) << 32U) ^ static_cast<std::uint64_t>(ticks);
}

}  // namespace wexal::sys
