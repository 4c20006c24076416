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
//                                    temporary file has been created
//   WEXAL_PLANT_AFTER_RENAME=<sig>   once the temporary file is renamed,
//                                    another file is put at its old name
//                                    (as another run would), and the signal
//                                    is raised
//   WEXAL_SIGNAL_IN_UNLINK=<sig>     the first removal raises the signal
//                                    before it removes anything
//   WEXAL_TICKS=<ns>                 the monotonic clock stands still there
//   WEXAL_PID=<pid>                  the process says it has this number
//   WEXAL_REFUSE_CREATE=1            the folder refuses a temporary file
//                                    (EACCES), as one the user may not
//                                    write to does
//   WEXAL_SWAP_IN=<name>             just before a file is opened to be
//                                    written, not created, the file <name>
//                                    is renamed over it

#include <dlfcn.h>
#include <fcntl.h>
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
  }
  return real(file, data, size);
}

extern "C" int open(const char* path, int flags, ...) {  // NOLINT(*-vararg)
  static const auto real = next<int(const char*, int, ...)>("open");
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    // NOLINTBEGIN(*-vararg,*-array-to-pointer-decay,clang-analyzer-valist.Uninitialized): open's
    // own form
    va_list rest;
    va_start(rest, flags);
    mode = va_arg(rest, mode_t);
    va_end(rest);
    // NOLINTEND(*-vararg,*-array-to-pointer-decay,clang-analyzer-valist.Uninitialized)
  }
  if ((flags & O_CREAT) != 0 && is_temporary(path) && setting("WEXAL_REFUSE_CREATE") != 0) {
    errno = EACCES;
    return -1;
  }
  if (const char* swap = std::getenv("WEXAL_SWAP_IN");
      swap != nullptr && (flags & O_CREAT) == 0 && (flags & O_ACCMODE) == O_WRONLY) {
    static const auto real_rename = next<int(const char*, const char*)>("rename");
    static_cast<void>(real_rename(swap, path));
  }
  const int file = real(path, flags, mode);
  const int signal_number = setting("WEXAL_SIGNAL_AFTER_CREATE");
  if (file >= 0 && (flags & O_CREAT) != 0 && is_temporary(path) && signal_number != 0) {
    static_cast<void>(std::raise(signal_number));
  }
  return file;
}

extern "C" int rename(const char* from, const char* to) {
  static const auto real = next<int(const char*, const char*)>("rename");
  const int result = real(from, to);
  const int signal_number = setting("WEXAL_PLANT_AFTER_RENAME");
  if (result == 0 && signal_number != 0) {
    const std::string old_name = from;  // `from` is the run's own record
    static_cast<void>(close(creat(old_name.c_str(), 0600)));
    static_cast<void>(std::raise(signal_number));
  }
  return result;
}

extern "C" int unlink(const char* path) {
  static const auto real = next<int(const char*)>("unlink");
  static bool raised = false;
  const int signal_number = setting("WEXAL_SIGNAL_IN_UNLINK");
  if (signal_number != 0 && !raised) {
    raised = true;
    static_cast<void>(std::raise(signal_number));
  }
  return real(path);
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
