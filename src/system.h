#pragma once

// What the program needs from the operating system beyond standard C++:
// reads that return as soon as bytes arrive, files that are created only if
// new, renames that replace, file identities, and cleaning up on an
// interrupt. One implementation for POSIX systems, one for Windows.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace wexal::sys {

// A file opened by the program, numbered as the C runtime numbers it.
using Fd = int;
inline constexpr Fd no_file = -1;

// Ignores the signals that would end a run without its exit code (a closed
// pipe on standard output, an exceeded file-size limit: the failed call is
// reported instead), and has an interrupt or termination remove the
// temporary file before the process ends.
void prepare_process();

// Opens a file for reading, in binary mode.
Fd open_input(const char* path);

// Reads what is there, up to `size` bytes, waiting only until some arrive:
// the number read, 0 at the end of the file, -1 on failure (errno tells).
std::ptrdiff_t read_some(Fd file, char* data, std::size_t size);

// Writes all of `bytes`.
bool write_all(Fd file, std::string_view bytes);

bool close_file(Fd file);

// Which file a name or an open file is, on which device.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};
std::optional<FileId> id_of(Fd file);

// What stands at a path: the directory entry itself, a link not followed.
struct Entry {
  FileId id;
  bool regular_file = false;
  bool writable = true;      // false for a regular file kept read-only
  unsigned permissions = 0;  // a regular file's POSIX permission bits
};
std::optional<Entry> look_at(const char* path);

// Creates a new file at `path` (errno is EEXIST when the name is taken).
// Until it is renamed or removed, an interrupt removes it.
Fd create_temporary(const char* path);

// Gives the temporary file these permission bits. Best effort: a failure
// costs only the bits.
void set_permissions(Fd temporary, unsigned permissions);

// Renames the temporary file to `path`, replacing whatever entry is there:
// a link is replaced, not followed.
bool rename_temporary(const char* temporary, const char* path);

bool remove_temporary(const char* temporary);

// A number that differs between processes running at the same time.
std::uint64_t process_seed();

}  // namespace wexal::sys
