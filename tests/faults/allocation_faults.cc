// Loaded into a wexal run with LD_PRELOAD: counts the run's calls of malloc,
// through which every allocation of the program goes, and makes one of them
// fail as when memory runs out.
//
//   WEXAL_FAIL=<n>         the nth call fails (from 1), with ENOMEM.
//   WEXAL_COUNTS=<path>    how many calls there were, written at exit.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

// NOLINTNEXTLINE(*-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): glibc's own
extern "C" void* __libc_malloc(std::size_t size);

namespace {

long calls = 0;         // NOLINT(*-non-const-global-variables): the run's
long failing_call = 0;  // NOLINT(*-non-const-global-variables): read at the first call

__attribute__((destructor)) void write_count() {
  const long count = calls;
  const char* path = std::getenv("WEXAL_COUNTS");
  if (path == nullptr) {
    return;
  }
  std::FILE* out = std::fopen(path, "w");
  if (out != nullptr) {
    static_cast<void>(std::fprintf(out, "%ld\n", count));  // NOLINT(*-vararg)
    static_cast<void>(std::fclose(out));
  }
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
  if (calls++ == 0) {
    // getenv allocates nothing.
    const char* chosen = std::getenv("WEXAL_FAIL");
    failing_call = chosen == nullptr ? 0 : std::strtol(chosen, nullptr, 10);
  }
  if (calls == failing_call) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}
