#include "text_reader.h"

#include <cerrno>
#include <cstring>

namespace wexal {

TextRead read_text(std::FILE* in, std::size_t max_size) {
  // One byte more than allowed tells a too-long text from one that fits. The
  // buffer is not zero-filled first: the read overwrites what it keeps.
  const std::size_t room = max_size + 1;
  TextRead read{ReadStatus::complete,
                std::make_unique_for_overwrite<char[]>(room)};  // NOLINT(*-avoid-c-arrays)
  errno = 0;
  read.size = std::fread(read.buffer.get(), 1, room, in);
  // A short read that did not reach the end is a failure, whether or not the
  // stream's error flag says so.
  if (std::ferror(in) != 0 || (read.size < room && std::feof(in) == 0)) {
    return {errno == EISDIR ? ReadStatus::is_directory : ReadStatus::failed, nullptr};
  }
  if (const void* end = std::memchr(read.buffer.get(), 0x1A, read.size)) {
    read.size = static_cast<std::size_t>(static_cast<const char*>(end) - read.buffer.get());
  }
  if (read.size > max_size) {
    return {ReadStatus::too_long, nullptr};
  }
  return read;
}

}  // namespace wexal
