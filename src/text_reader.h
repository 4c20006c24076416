#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string_view>

namespace wexal {

enum class ReadStatus { complete, too_long, is_directory, failed };

struct TextRead {
  ReadStatus status;
  std::unique_ptr<char[]> buffer;  // NOLINT(*-avoid-c-arrays): not zero-filled first
  std::size_t size = 0;            // complete only: the bytes of the text in `buffer`

  [[nodiscard]] std::string_view text() const { return {buffer.get(), size}; }
};

// Reads the text in `in`, opened in binary mode, up to its first 0x1A
// (Ctrl-Z), which ends a text in DOS and Windows text mode; doing this here
// rather than through the platform's text mode gives the same text on every
// platform. Line ends stay as they are: CR LF and LF both end a line.
//
// Refuses, as too_long, a text of more than max_size bytes, without reading
// further: an endless input ends the read at once.
TextRead read_text(std::FILE* in, std::size_t max_size);

}  // namespace wexal
