#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace wexal {

enum class ReadStatus { complete, too_long, is_directory, failed };

struct TextRead {
  ReadStatus status;
  std::string text;  // complete only: the lines, each but the last ended by LF
};

// Reads `in`, opened in binary mode, as DOS and Windows text mode delivers
// it: a CR directly followed by an LF becomes one LF, the byte 0x1A ends the
// text, and every other byte passes unchanged. Doing this here rather than
// through the platform's text mode gives the same lines on every platform.
//
// Refuses, as too_long, an input of more than max_size bytes before its first
// 0x1A, without reading further: an endless input ends the read at once.
TextRead read_text(std::FILE* in, std::size_t max_size);

}  // namespace wexal
