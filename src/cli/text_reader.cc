/*
 * Collects the input in one growing string, a block of up to 65536 bytes at a time, and searches
 * each new block for 0x1A before it tests for the end or the limit.
 */
#include "text_reader.h"

#include <algorithm>

namespace wexal {

TextRead read_text(sys::Fd in, std::size_t max_size) {
  // One byte more than allowed tells a too-long text from one that fits.
  const std::size_t room = max_size + 1;
  std::string text;
  while (text.size() < room) {
    const std::size_t start = text.size();
    text.resize(std::min(room, start + 65536));
    const sys::Got got = sys::read_some(in, text.data() + start, text.size() - start);
    if (got.failure != sys::Got::Failure::none) {
      return {got.failure == sys::Got::Failure::is_directory ? ReadStatus::is_directory
                                                             : ReadStatus::failed,
              {}};
    }
    text.resize(start + got.count);
    // Searching before the size is tested lets a text of exactly max_size bytes with a 0x1A after
    // it pass as complete.
    if (const std::size_t end = text.find('\x1A', start); end != std::string::npos) {
      text.resize(end);
      return {ReadStatus::complete, std::move(text)};
    }
    if (got.count == 0) {
      return {ReadStatus::complete, std::move(text)};
    }
  }
  return {ReadStatus::too_long, {}};
}

}  // namespace wexal
