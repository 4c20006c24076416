// Loaded into a wexal run with LD_PRELOAD: makes each write to a file other
// than the standard streams wait first, so that a test can interrupt the
// run at a known point, while its temporary file exists.
//
//   WEXAL_WRITE_DELAY_MS=<ms>   how long each such write waits.

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern "C" ssize_t write(int file, const void* data, std::size_t size) {
  // NOLINTNEXTLINE(*-reinterpret-cast): dlsym hands functions as void*
  static const auto next =
      reinterpret_cast<ssize_t (*)(int, const void*, std::size_t)>(dlsym(RTLD_NEXT, "write"));
  const char* delay = std::getenv("WEXAL_WRITE_DELAY_MS");
  if (file > 2 && delay != nullptr) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay)));
  }
  return next(file, data, size);
}
