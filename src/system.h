#pragma once

// What the program needs from the operating system beyond standard C++:
// reads that return as soon as bytes arrive, files that are created only if
// new and flushed to the disk, renames that replace, file identities and
// attributes, and cleaning up when a signal ends the run. One
// implementation for POSIX systems, one for Windows.
//
// Nothing here allocates once the temporary file exists, so that running
// out of memory can never leave it behind.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "names.h"

namespace wexal::sys {

// A file opened by the program, numbered as the C runtime numbers it.
using Fd = int;
inline constexpr Fd no_file = -1;

// Ignores the signals that would end a run without its exit code (a closed
// pipe on standard output, an exceeded file-size limit: the failed call is
// reported instead), and has every other signal that ends a process remove
// the temporary file first.
void prepare_process();

// How the characters of a name given on the command line are walked: the
// ANSI code page on Windows; UTF-8 elsewhere, when the name is valid UTF-8.
CharacterSize name_characters(std::string_view name);

// Opens a disk file for reading, in binary mode.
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
  std::uint32_t owner = 0;   // POSIX user and group
  std::uint32_t group = 0;
};
std::optional<Entry> look_at(const char* path);

// Creates a new file at `temporary`, readable and writable by the run's
// user alone, that is to replace `path` (errno is EEXIST when the name is
// taken). Both strings must stay as they are until the file is renamed or
// removed; until then any signal that ends the run removes it.
Fd create_temporary(const char* temporary, const char* path);

// Gives the temporary file what the regular file `existing` at the path has,
// as far as the system allows: owner and group, permission bits without
// set-ID and sticky bits, and its access list and user attributes. With no
// regular file there, it gets what any new file gets.
void take_attributes(Fd temporary, const std::optional<Entry>& existing, const char* path);

// Has the file's bytes reach the disk, so that a power cut after the rename
// cannot leave the path holding an empty or partial file.
bool flush_file(Fd file);

// Renames the temporary file over its path, replacing whatever entry is
// there (a link is replaced, not followed), and makes the rename itself
// durable. `renamed` tells whether the path now holds the new file; false
// with renamed set means only the flush failed. `replaces_file` says that a
// regular file stood at the path, which another program may hold open for
// a moment.
struct Renamed {
  bool renamed = false;
  bool durable = false;
};
Renamed rename_temporary(bool replaces_file);

bool remove_temporary();

// Writes `bytes` over the regular file `existing` at `path` in place, and
// flushes it: for a folder that lets the run write that file but create
// none. Signals that end a run wait until it is done.
enum class Rewrite { not_opened, failed, done };
Rewrite rewrite_in_place(const char* path, const FileId& existing, std::string_view bytes);

// Whether a failure to create the temporary file came from the folder's
// permissions (errno), which writing the existing file in place may get
// around.
bool refused_by_folder();

// A number that differs between processes running at the same time.
std::uint64_t process_seed();

}  // namespace wexal::sys
