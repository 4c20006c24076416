// Loaded into a wexal run with LD_PRELOAD: puts a test's event at a known
// point of the run, each asked for by a variable in the run's environment.
//
//   WEXAL_WRITE_DELAY_MS=<ms>        each write to a file other than the
//                                    standard streams waits first, so that a
//                                    test can signal the run while its
//                                    temporary file exists
//   WEXAL_WRITE_EINTR=1              the first such write is interrupted
//                                    (EINTR) before it writes anything
//   WEXAL_SIGNAL_AFTER_CREATE=<sig>  the signal is raised as soon as the
//                                    new file has been created, named or
//                                    not
//   WEXAL_PLANT_AFTER_RENAME=<sig>   once the temporary file is renamed,
//                                    another file is put at its old name
//                                    (as another run would), and the signal
//                                    is raised
//   WEXAL_SIGNAL_IN_UNLINK=<sig>     the first removal raises the signal
//                                    before it removes anything
//   WEXAL_REFUSE_UNLINK=1            nothing can be removed (EACCES)
//   WEXAL_TICKS=<ns>                 the monotonic clock stands still there
//   WEXAL_PID=<pid>                  the process says it has this number
//   WEXAL_REFUSE_CREATE=1            the folder refuses a new file (EACCES),
//                                    named or not, as one the user may not
//                                    write to does
//                                    Also where the folder holds a file
//                                    named .refuse-new-files: so the
//                                    preloaded Wine server refuses a
//                                    Windows run's new file
//   WEXAL_NO_TMPFILE=1               the file system has no unnamed files
//                                    (EOPNOTSUPP), as FAT, NFS and CIFS
//   WEXAL_UNNAMED_ONLY=1             a temporary file cannot be created by
//                                    name (EIO): the run must name its
//                                    unnamed file
//   WEXAL_NO_PROC=1                  /proc is not there to link an open
//                                    file by (ENOENT)
//   WEXAL_SWAP_IN=<name>             just before a file is opened to be
//                                    written, not created, the file <name>
//                                    is renamed over it
//   WEXAL_SIGNAL_AFTER_LINK=<sig>   the signal is raised as soon as the new
//                                    file is linked in under a name
//   WEXAL_READ_EINTR=1               the first read of a file other than the
//                                    standard streams is interrupted (EINTR)
//   WEXAL_TRUNCATE_DELAY_MS=<ms>     each change of a file's length waits
//                                    first, so that concurrent runs meet
//   WEXAL_FAIL_FCHMOD=1              permission bits cannot be given (EPERM)
//   WEXAL_FAIL_FSETXATTR=1           attributes cannot be given (ENOTSUP)
//   WEXAL_FAIL_FSYNC=<n>             the n-th flush fails (EIO)
//   WEXAL_SWAP_FOLDER=<a>:<b>        at the first write to a file other than
//                                    the standard streams, the folder <a>
//                                    becomes <a>.old and the folder <b>
//                                    takes its name

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

namespace {

template <typename Function>
Function* next(const char* name) {
  // NOLINTNEXTLINE(*-reinterpret-cast): dlsym hands functions as void*
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

int setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? 0 : static_cast<int>(std::strtol(value, nullptr, 10));
}

bool is_temporary(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return std::strncmp(slash == nullptr ? path : slash + 1, "wexal-", 6) == 0;
}

bool folder_refuses(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    return access(".refuse-new-files", F_OK) == 0;
  }
  const std::string marker = std::string(path, slash + 1) + ".refuse-new-files";
  return access(marker.c_str(), F_OK) == 0;
}

bool refuses_create(const char* path, int flags) {
  const bool creates = (flags & O_CREAT) != 0 && is_temporary(path);
  return (creates || (flags & O_TMPFILE) == O_TMPFILE) &&
         (setting("WEXAL_REFUSE_CREATE") != 0 || (creates && folder_refuses(path)));
}

void after_open(const char* path, int flags, int file) {
  const int signal_number = setting("WEXAL_SIGNAL_AFTER_CREATE");
  const bool created =
      ((flags & O_CREAT) != 0 && is_temporary(path)) || (flags & O_TMPFILE) == O_TMPFILE;
  if (file >= 0 && created && signal_number != 0) {
    static_cast<void>(std::raise(signal_number));
  }
}

void swap_folder() {
  static bool swapped = false;
  const char* folders = std::getenv("WEXAL_SWAP_FOLDER");
  if (swapped || folders == nullptr || std::strchr(folders, ':') == nullptr) {
    return;
  }
  swapped = true;
  const std::string first(folders, std::strchr(folders, ':'));
  const std::string second = std::strchr(folders, ':') + 1;
  static const auto real_rename = next<int(const char*, const char*)>("rename");
  static_cast<void>(real_rename(first.c_str(), (first + ".old").c_str()));
  static_cast<void>(real_rename(second.c_str(), first.c_str()));
}

mode_t mode_of(int flags, va_list rest) {
  // NOLINTNEXTLINE(*-vararg,clang-analyzer-valist.Uninitialized): open's own form
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(rest, mode_t) : 0;
}

}  // namespace

extern "C" ssize_t write(int file, const void* data, std::size_t size) {
  static const auto real = next<ssize_t(int, const void*, std::size_t)>("write");
  static bool interrupted = false;
  if (file > 2 && setting("WEXAL_WRITE_EINTR") != 0 && !interrupted) {
    interrupted = true;
    errno = EINTR;
    return -1;
  }
  if (file > 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(setting("WEXAL_WRITE_DELAY_MS")));
    swap_folder();
  }
  return real(file, data, size);
}

extern "C" ssize_t read(int file, void* data, std::size_t size) {
  static const auto real = next<ssize_t(int, void*, std::size_t)>("read");
  static bool interrupted = false;
  if (file > 2 && setting("WEXAL_READ_EINTR") != 0 && !interrupted) {
    interrupted = true;
    errno = EINTR;
    return -1;
  }
  return real(file, data, size);
}

extern "C" int open(const char* path, int flags, ...) {  // NOLINT(*-vararg)
  static const auto real = next<int(const char*, int, ...)>("open");
  // va_list is an array on x86-64: each use of it decays.
  va_list rest;                              // NOLINT(*-vararg)
  va_start(rest, flags);                     // NOLINT(*-array-to-pointer-decay)
  const mode_t mode = mode_of(flags, rest);  // NOLINT(*-array-to-pointer-decay)
  va_end(rest);                              // NOLINT(*-array-to-pointer-decay)
  if (refuses_create(path, flags)) {
    errno = EACCES;
    return -1;
  }
  if (const char* swap = std::getenv("WEXAL_SWAP_IN");
      swap != nullptr && (flags & O_CREAT) == 0 && (flags & O_ACCMODE) != O_RDONLY) {
    static const auto real_rename = next<int(const char*, const char*)>("rename");
    static_cast<void>(real_rename(swap, path));
  }
  const int file = real(path, flags, mode);
  after_open(path, flags, file);
  return file;
}

extern "C" int openat(int folder, const char* path, int flags, ...) {  // NOLINT(*-vararg)
  static const auto real = next<int(int, const char*, int, ...)>("openat");
  // va_list is an array on x86-64: each use of it decays.
  va_list rest;                              // NOLINT(*-vararg)
  va_start(rest, flags);                     // NOLINT(*-array-to-pointer-decay)
  const mode_t mode = mode_of(flags, rest);  // NOLINT(*-array-to-pointer-decay)
  va_end(rest);                              // NOLINT(*-array-to-pointer-decay)
  if ((flags & O_TMPFILE) == O_TMPFILE && setting("WEXAL_NO_TMPFILE") != 0) {
    errno = EOPNOTSUPP;
    return -1;
  }
  if (refuses_create(path, flags)) {
    errno = EACCES;
    return -1;
  }
  if ((flags & O_CREAT) != 0 && is_temporary(path) && setting("WEXAL_UNNAMED_ONLY") != 0) {
    errno = EIO;
    return -1;
  }
  const int file = real(folder, path, flags, mode);
  after_open(path, flags, file);
  return file;
}

extern "C" int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
  static const auto real = next<int(int, const char*, int, const char*, int)>("linkat");
  if (setting("WEXAL_NO_PROC") != 0 && std::strncmp(from, "/proc/", 6) == 0) {
    errno = ENOENT;
    return -1;
  }
  const int result = real(from_folder, from, to_folder, to, flags);
  const int signal_number = setting("WEXAL_SIGNAL_AFTER_LINK");
  if (result == 0 && signal_number != 0) {
    // Straight to the kernel: glibc's raise refuses the signals it keeps.
    static_cast<void>(syscall(SYS_kill, syscall(SYS_getpid), signal_number));  // NOLINT(*-vararg)
  }
  return result;
}

extern "C" int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  static const auto real = next<int(int, const char*, int, const char*)>("renameat");
  const int result = real(from_folder, from, to_folder, to);
  const int signal_number = setting("WEXAL_PLANT_AFTER_RENAME");
  if (result == 0 && signal_number != 0) {
    const std::string old_name = from;  // `from` is the run's own record
    // NOLINTNEXTLINE(*-vararg)
    static_cast<void>(close(openat(from_folder, old_name.c_str(), O_WRONLY | O_CREAT, 0600)));
    static_cast<void>(std::raise(signal_number));
  }
  return result;
}

extern "C" int unlinkat(int folder, const char* path, int flags) {
  static const auto real = next<int(int, const char*, int)>("unlinkat");
  static bool raised = false;
  const int signal_number = setting("WEXAL_SIGNAL_IN_UNLINK");
  if (signal_number != 0 && !raised) {
    raised = true;
    static_cast<void>(std::raise(signal_number));
  }
  if (setting("WEXAL_REFUSE_UNLINK") != 0) {
    errno = EACCES;
    return -1;
  }
  return real(folder, path, flags);
}

extern "C" int ftruncate(int file, off_t length) {
  static const auto real = next<int(int, off_t)>("ftruncate");
  std::this_thread::sleep_for(std::chrono::milliseconds(setting("WEXAL_TRUNCATE_DELAY_MS")));
  return real(file, length);
}

extern "C" int fchmod(int file, mode_t mode) {
  static const auto real = next<int(int, mode_t)>("fchmod");
  if (setting("WEXAL_FAIL_FCHMOD") != 0) {
    errno = EPERM;
    return -1;
  }
  return real(file, mode);
}

extern "C" int fsetxattr(int file, const char* name, const void* value, std::size_t size,
                         int flags) {
  static const auto real = next<int(int, const char*, const void*, std::size_t, int)>("fsetxattr");
  if (setting("WEXAL_FAIL_FSETXATTR") != 0) {
    errno = ENOTSUP;
    return -1;
  }
  return real(file, name, value, size, flags);
}

extern "C" int fsync(int file) {
  static const auto real = next<int(int)>("fsync");
  static int count = 0;
  if (++count == setting("WEXAL_FAIL_FSYNC")) {
    errno = EIO;
    return -1;
  }
  return real(file);
}

extern "C" int clock_gettime(clockid_t clock, timespec* time) {
  static const auto real = next<int(clockid_t, timespec*)>("clock_gettime");
  const char* ticks = std::getenv("WEXAL_TICKS");
  if (clock != CLOCK_MONOTONIC || ticks == nullptr) {
    return real(clock, time);
  }
  const long long nanoseconds = std::strtoll(ticks, nullptr, 10);
  time->tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
  time->tv_nsec = static_cast<long>(nanoseconds % 1000000000);
  return 0;
}

extern "C" pid_t getpid() {
  static const auto real = next<pid_t()>("getpid");
  const int pid = setting("WEXAL_PID");
  return pid != 0 ? pid : real();
}
