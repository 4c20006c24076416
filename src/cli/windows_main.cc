// wexal for Windows: converts a text file into a TI-89 text variable file.
//
// The arguments arrive as UTF-16 and are turned into the system's narrow
// (ANSI) character set, in which the program names files. A character that
// set cannot hold would be silently replaced by a look-alike ("best fit"),
// which can name another file; such an argument is marked inexact, shown
// with '?' for what it lacks, and refused.

#include <windows.h>

#include <array>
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

// Lone surrogates, which no character set holds, as '?'.
std::wstring without_lone_surrogates(const wchar_t* arg) {
  std::wstring text(arg);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool high = text[i] >= 0xD800 && text[i] <= 0xDBFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (text[i] >= 0xD800 && text[i] <= 0xDFFF) {
      text[i] = L'?';
    }
  }
  return text;
}

// Whether the argument converts exactly: with no best fit in a code page,
// and with no invalid character in UTF-8 (which takes neither a default
// character nor that flag).
bool converts_exactly(const wchar_t* arg, bool utf8) {
  BOOL defaulted = FALSE;
  const int size = utf8 ? WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, arg, -1, nullptr, 0,
                                              nullptr, nullptr)
                        : WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, arg, -1, nullptr, 0,
                                              "?", &defaulted);
  return size > 0 && defaulted == FALSE;
}

// The argument in the narrow character set, with '?' for each character
// that it lacks, and whether there was any such character.
wexal::Argument narrow(const wchar_t* arg, std::string& text) {
  const bool utf8 = GetACP() == CP_UTF8;
  const std::wstring wide = without_lone_surrogates(arg);
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* mark = utf8 ? nullptr : "?";
  const int size = WideCharToMultiByte(CP_ACP, flags, wide.c_str(), -1, nullptr, 0, mark, nullptr);
  text.assign(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
  WideCharToMultiByte(CP_ACP, flags, wide.c_str(), -1, text.data(), size, mark, nullptr);
  text.resize(text.size() - 1);  // the terminating zero
  return {{}, converts_exactly(arg, utf8)};
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {  // NOLINT(*-avoid-c-arrays): as Windows calls it
  const std::span<wchar_t*> given(argv, static_cast<std::size_t>(argc));
  // The first argument for the out-of-memory message, made without
  // allocating.
  static std::array<char, 4096> first{};
  if (argc < 2 || WideCharToMultiByte(CP_ACP, 0, given[1], -1, first.data(),
                                      static_cast<int>(first.size()), nullptr, nullptr) == 0) {
    first[0] = '\0';
  }
  wexal::end_on_out_of_memory(first.data());
  std::vector<std::string> texts(given.empty() ? 0 : given.size() - 1);
  std::vector<wexal::Argument> args;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    args.push_back(narrow(given[i + 1], texts[i]));
    args.back().text = texts[i];
  }
  return wexal::run(args);
}
