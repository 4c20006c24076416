// wexal for Windows: converts a text file into a TI-89 text variable file.
//
// The arguments arrive as UTF-16 and are turned into the system's narrow
// (ANSI) character set, in which the program names files. A character that
// set cannot hold would be silently replaced by a look-alike ("best fit"),
// which can name another file; such an argument is marked inexact and
// refused instead.

#include <windows.h>

#include <new>
#include <span>
#include <string>
#include <vector>

#include "run.h"

// The C runtime expands wildcard patterns (* and ?) in the arguments into
// the matching file names only when the program asks for it; a shell does
// this elsewhere. Without it, "wexal *.txt" would look for a file named
// "*.txt" instead of counting the files that match.
extern "C" {
// NOLINTNEXTLINE(*-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,*-non-const-global-variables)
int _dowildcard = -1;
}

namespace {

// The argument as the narrow C runtime would give it: with look-alikes for
// what the code page cannot hold.
std::string narrow(const wchar_t* wide, DWORD flags, BOOL* inexact) {
  const int size = WideCharToMultiByte(CP_ACP, flags, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
  WideCharToMultiByte(CP_ACP, flags, wide, -1, text.data(), size, nullptr, inexact);
  text.resize(text.size() - 1);  // the terminating zero
  return text;
}

// Runs with the arguments in the narrow character set, each marked exact
// or not.
int run_narrow(std::span<wchar_t*> given) {
  // UTF-8 as the code page holds every character, and takes no flags.
  const bool utf8 = GetACP() == CP_UTF8;
  std::vector<std::string> texts;
  std::vector<bool> exact;
  for (const wchar_t* arg : given.subspan(1)) {
    BOOL inexact = FALSE;
    if (!utf8) {
      narrow(arg, WC_NO_BEST_FIT_CHARS, &inexact);
    }
    texts.push_back(narrow(arg, 0, nullptr));
    exact.push_back(inexact == FALSE);
  }
  std::vector<wexal::Argument> args;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    args.push_back({texts[i], exact[i]});
  }
  return wexal::run(args);
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  const std::span<wchar_t*> given(argv, static_cast<std::size_t>(argc));
  try {
    return run_narrow(given);
  } catch (const std::bad_alloc&) {
    // The first argument as the runtime gives it, without allocating.
    static char first[4096];  // NOLINT(*-avoid-c-arrays)
    if (argc < 2 ||
        WideCharToMultiByte(CP_ACP, 0, given[1], -1, first, sizeof first, nullptr, nullptr) == 0) {
      first[0] = '\0';
    }
    return wexal::report_out_of_memory(first);
  }
}
