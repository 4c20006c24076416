#pragma once

// What the program needs from the operating system beyond standard C++:
// reads that return as soon as bytes arrive, a new file that has no name
// until it is complete (or, where the system has none such, a private one
// under a temporary name), renames that replace, file identities and
// attributes, the few calls that a write in place is made of, and cleaning
// up when a signal ends the run. One implementation for POSIX systems, one for
// Windows, of the same shape.
//
// Each call says how it failed in what it returns: nothing here leaves a
// reason in errno for a later call to read.
//
// Nothing here allocates once a named temporary file exists, so that
// running out of memory can never leave it behind.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ti89/names.h"

namespace wexal::sys {

// A file opened by the program, numbered as the C runtime numbers it.
using Fd = int;
inline constexpr Fd no_file = -1;

// Why a file could not be made, named or written, as far as the caller
// chooses what to do next.
enum class Refusal {
  none,
  name_taken,     // another entry has the name: try another
  not_supported,  // not on this system or file system: take the other way
  by_folder,      // the folder's or the entry's permissions
  other,
};

// Ignores the signals that would end a run without its exit code (a closed
// pipe on standard output, an exceeded file-size limit: the failed call is
// reported instead).
void prepare_process();

// How the characters of a name given on the command line are walked: the
// ANSI code page on Windows; UTF-8 elsewhere, when the name is valid UTF-8.
CharacterSize name_characters(std::string_view name);

// Whether one character of a name, as name_characters walks it, is a
// control character (C0, DEL or C1), which a terminal may act on.
bool is_control(std::string_view character);

// Opens a disk file for reading, in binary mode.
Fd open_input(const char* path);

// Reads what is there, up to `size` bytes, waiting only until some arrive.
struct Got {
  std::size_t count = 0;  // the bytes read; none at the end of the file
  enum class Failure { none, is_directory, other } failure = Failure::none;
};
Got read_some(Fd file, char* data, std::size_t size);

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

// Whether the system takes the path whole. A longer one is refused rather
// than reached through its folder: nothing could look at it first.
bool path_fits(std::string_view path);

// Where the name of a path's own entry starts, after its folder part as
// the system reads it: on POSIX systems a backslash or a colon is part of
// a name.
std::size_t entry_name_start(std::string_view path);

// The folder that the output goes into, opened before anything is created
// in it and kept open to the end of the run: the new file is made and named
// through it, and it is flushed after the new name is in it.
struct Folder {
  std::string path;     // as given: "" for the current one, else ending in a separator
  Fd handle = no_file;  // where the system has such a handle
};
bool open_folder(Folder& folder);
void close_folder(Folder& folder);

// Has the folder's entries reach the disk, so that a power cut cannot undo
// a new name in it.
bool flush_folder(const Folder& folder);

struct Created {
  Fd file = no_file;
  Refusal refusal = Refusal::none;
};

// Creates a new file in the folder that has no name (Linux's O_TMPFILE):
// if the run ends before it is named, nothing is left. not_supported where
// the system or file system has no such files.
Created create_unnamed(const Folder& folder);

// Creates a new file named `temporary` in the folder, readable and writable
// by the run's user alone, that is to replace `output` in it; name_taken
// when the name is. From before it exists until it is renamed or removed,
// every signal that ends the run removes it. Both names are kept here
// until then.
Created create_temporary(const Folder& folder, const std::string& temporary,
                         const std::string& output);

// Gives the new file what the regular file `existing` (the folder's entry
// `name`) has: owner and group as far as the system lets the run's user,
// permission bits without set-ID and sticky bits, and the access list and
// user attributes, read through the folder from that file itself. With no
// regular file there, it gets what any new file in the folder gets: the
// folder's default access list, else the bits the umask leaves. False when
// the file would stay more private than that or lose an attribute: the run
// then fails rather than hide the file from those who could read the old
// one.
bool give_attributes(Fd file, const std::optional<Entry>& existing, const Folder& folder,
                     const std::string& name);

// Has the file's bytes reach the disk, so that a power cut after it is
// named cannot leave the path holding an empty or partial file.
bool flush_file(Fd file);

// What stands at the output's name when the new file is to take it.
enum class Replacing {
  nothing,       // no entry: the name is taken without replacing
  regular_file,  // a file, which another program may hold open for a moment
  other_entry,   // a link, a device, a directory, ...
};

// Names the unnamed file `output`: straight where nothing stands there, else
// under `temporary`, then renamed over the output (a link is replaced, not
// followed), with signals held across the two, so that only a kill between
// them can leave the temporary name. name_taken when `temporary` (or, with
// nothing there, `output`) is taken; not_supported where the file cannot be
// named this way (no /proc); by_folder when the folder refuses the rename
// over another's file. On any failure no new name is left, unless the
// temporary name cannot be removed, which `left_behind` tells.
struct Naming {
  Refusal refusal = Refusal::none;
  bool left_behind = false;
};
Naming name_unnamed(Fd file, const Folder& folder, const std::string& temporary,
                    const std::string& output, Replacing replacing);

// Renames the named temporary file over its output (a link is replaced, not
// followed). by_folder when the folder refuses it (a sticky folder, where
// another user owns the output).
Refusal rename_temporary(const Folder& folder, Replacing replacing);

// Removes the named temporary file; false when it could not be.
bool remove_temporary(const Folder& folder);

// What a write in place needs of the system; what is done with it, and in
// which order, is the program's own (write_in_place.h).

// A regular file opened to be written over in place, for a folder that lets
// the run write that file but not replace it: the file looked at as
// `existing`, on a file system that writes over its blocks where they are,
// with the next run's turn taken (a wait of at most in_use_wait for another
// program's lock) and its set-ID bits dropped, and its bytes read into
// `old`. No file when it cannot be opened so, or it is bigger than
// largest_kept_file; in_use when another program held it all that time.
struct Rewritable {
  Fd file = no_file;
  bool in_use = false;
};
Rewritable open_for_rewrite(const char* path, const FileId& existing, std::string& old);

// How long a write in place waits for another program to let go of the
// file.
inline constexpr int in_use_wait_ms = 10000;

// The largest old file that a write in place keeps to put back.
inline constexpr std::size_t largest_kept_file = std::size_t{1} << 20U;

// Reserves room for `size` bytes from the file's start without changing its
// length, so that a full disk shows before a byte is written. True where
// the file system has no such call.
bool reserve(Fd file, std::size_t size);

// Writes `bytes` from the file's start; the count written, all of them
// unless a write fails.
std::size_t write_at_start(Fd file, std::string_view bytes);

// Sets the file's length.
bool cut(Fd file, std::size_t size);

// Keeps every signal that would end the run (Ctrl+C on Windows) waiting
// from hold_signals until release_signals.
void hold_signals();
void release_signals();

// A number that differs between processes running at the same time.
std::uint64_t process_seed();

}  // namespace wexal::sys
