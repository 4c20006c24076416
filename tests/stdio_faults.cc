// Loaded into a wexal run with LD_PRELOAD: counts the run's calls of fopen,
// fread, fwrite, fflush and fclose, and makes one of them fail.
//
//   WEXAL_FAIL=<function>:<n>  the nth call of the function fails (from 1).
//       It reports the failure only through its result and errno, leaving
//       the stream's error flag as it was: a caller that trusts the flag
//       alone misses it.
//   WEXAL_COUNTS=<path>        how many calls each function had, written at
//       exit.
//
// Calls on the standard streams, which only carry messages, are left alone.

#include <dlfcn.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

enum Function { fopen_call, fread_call, fwrite_call, fflush_call, fclose_call, function_count };
constexpr std::array<const char*, function_count> names = {"fopen", "fread", "fwrite", "fflush",
                                                           "fclose"};
std::array<int, function_count> counts{};  // NOLINT(*-non-const-global-variables): the run's

template <typename Pointer>
Pointer next(Function function) {
  // NOLINTNEXTLINE(*-reinterpret-cast): dlsym hands functions as void*
  return reinterpret_cast<Pointer>(dlsym(RTLD_NEXT, names.at(function)));
}

bool standard(std::FILE* stream) {
  return stream == nullptr || stream == stdin || stream == stdout || stream == stderr;
}

// Counts a call, and tells whether it is the one to fail.
bool fails(Function function) {
  const int number = ++counts.at(function);
  const char* chosen = std::getenv("WEXAL_FAIL");
  if (chosen == nullptr) {
    return false;
  }
  const std::string_view setting = chosen;
  const std::string_view name = names.at(function);
  if (!setting.starts_with(name) || setting.size() <= name.size() || setting[name.size()] != ':') {
    return false;
  }
  int wanted = 0;
  std::from_chars(setting.data() + name.size() + 1, setting.data() + setting.size(), wanted);
  return wanted == number;
}

__attribute__((destructor)) void write_counts() {
  const char* path = std::getenv("WEXAL_COUNTS");
  if (path == nullptr) {
    return;
  }
  std::FILE* out = next<decltype(&std::fopen)>(fopen_call)(path, "w");
  for (std::size_t function = 0; function < function_count; ++function) {
    // NOLINTNEXTLINE(*-vararg)
    static_cast<void>(std::fprintf(out, "%s %d\n", names.at(function), counts.at(function)));
  }
  static_cast<void>(next<decltype(&std::fclose)>(fclose_call)(out));
}

}  // namespace

extern "C" {

std::FILE* fopen(const char* path, const char* mode) {
  if (fails(fopen_call)) {
    errno = EACCES;
    return nullptr;
  }
  return next<decltype(&fopen)>(fopen_call)(path, mode);
}

std::size_t fread(void* data, std::size_t size, std::size_t count, std::FILE* stream) {
  if (!standard(stream) && fails(fread_call)) {
    errno = EIO;
    return 0;
  }
  return next<decltype(&fread)>(fread_call)(data, size, count, stream);
}

std::size_t fwrite(const void* data, std::size_t size, std::size_t count, std::FILE* stream) {
  if (!standard(stream) && fails(fwrite_call)) {
    errno = ENOSPC;
    return 0;
  }
  return next<decltype(&fwrite)>(fwrite_call)(data, size, count, stream);
}

int fflush(std::FILE* stream) {
  if (!standard(stream) && fails(fflush_call)) {
    errno = EIO;
    return EOF;
  }
  return next<decltype(&fflush)>(fflush_call)(stream);
}

int fclose(std::FILE* stream) {
  const bool failing = !standard(stream) && fails(fclose_call);
  const int closed = next<decltype(&fclose)>(fclose_call)(stream);
  if (failing) {
    errno = EIO;
    return EOF;
  }
  return closed;
}

}  // extern "C"
