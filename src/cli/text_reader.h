#pragma once

#include <cstddef>
#include <string>

#include "cli/os/system.h"

namespace wexal {

enum class ReadStatus { complete, too_long, is_directory, failed };

struct TextRead {
  ReadStatus status;
  std::string text;  // complete only
};

// Reads the text in `in` up to its first 0x1A (Ctrl-Z), which ends a text
// in DOS and Windows text mode; doing this here rather than through the
// platform's text mode gives the same text on every platform. Line ends
// stay as they are: CR LF and LF both end a line.
//
// Stops reading once a 0x1A has arrived, or once the text is longer than
// max_size, which it refuses as too_long: an endless input, or a pipe whose
// writer stays open, ends the read at once.
TextRead read_text(sys::Fd in, std::size_t max_size);

}  // namespace wexal
