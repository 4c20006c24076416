#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cwchar>
#include <string>

#include "cli/os/system.h"

namespace wexal::sys {

namespace {

// The temporary file that Ctrl+C, Ctrl+Break or closing the console
// removes, and the path it is to replace, converted before the file exists:
// nothing may allocate while it does. The console handler runs on a thread
// of its own, so the record is guarded, and the handler keeps the guard
// until the process has ended: the run cannot rename a file that the
// handler has just removed.
constexpr std::size_t longest_path = 32768;
// A short path goes as it is: MAX_PATH less the room the system keeps for
// a name it adds. A long one gets the room for its \\?\UNC\ mark.
constexpr std::size_t short_path = MAX_PATH - 12;
constexpr std::size_t long_path_mark = 8;
// The most one read or write is asked for: the runtime counts in int.
constexpr std::size_t largest_chunk = 0x40000000;
// Another program holding the output for a moment: up to a second.
constexpr int rename_attempts = 50;
constexpr DWORD rename_wait_ms = 20;
std::array<wchar_t, longest_path> temporary_path{};  // NOLINT(*-non-const-global-variables)
std::array<wchar_t, longest_path> final_path{};      // NOLINT(*-non-const-global-variables)
bool has_temporary = false;                          // NOLINT(*-non-const-global-variables)
CRITICAL_SECTION guard;                              // NOLINT(*-non-const-global-variables)

// Paths are taken in the ANSI code page, as the C runtime takes them, and
// handed to the system's UTF-16 calls. Those too stop at MAX_PATH unless
// the path is a full one marked with \\?\, which turns off the system's
// tidying of it: a long path is tidied here first (GetFullPathNameW), then
// marked.
std::wstring wide(const char* path) {
  const int size = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path, -1, text.data(), size);
  text.resize(text.size() - 1);
  if (text.size() < short_path || text.starts_with(L"\\\\?\\")) {
    return text;
  }
  std::wstring full(longest_path, L'\0');
  const DWORD length = GetFullPathNameW(text.c_str(), longest_path, full.data(), nullptr);
  if (length == 0 || length >= longest_path - long_path_mark) {
    return text;
  }
  full.resize(length);
  return full.starts_with(L"\\\\") ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
}

BOOL WINAPI remove_and_end(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  EnterCriticalSection(&guard);
  if (has_temporary) {
    // Opened with FILE_SHARE_DELETE, so it goes when its handle closes.
    DeleteFileW(temporary_path.data());
  }
  // As the default handler ends a program that Ctrl+C stops: never with 0.
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

std::optional<BY_HANDLE_FILE_INFORMATION> information(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle == INVALID_HANDLE_VALUE || GetFileInformationByHandle(handle, &info) == 0) {
    return std::nullopt;
  }
  return info;
}

FileId id_from(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32U) | info.nFileIndexLow};
}

HANDLE handle_of(Fd file) {
  // NOLINTNEXTLINE(*-reinterpret-cast, performance-no-int-to-ptr): the runtime's
  return reinterpret_cast<HANDLE>(_get_osfhandle(file));
}

Fd runtime_file(HANDLE handle, int flags) {
  // NOLINTNEXTLINE(*-reinterpret-cast): the runtime takes it as an integer
  const Fd file = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (file == no_file) {
    CloseHandle(handle);
  }
  return file;
}

// Another program (a virus scanner, an indexer, another run) may hold a
// file open for a moment. Denied access means that too, but only where a
// writable file stood: a directory, a read-only file or a device at the
// path is refused for good.
bool is_held(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool held_by_another(DWORD error, Replacing replacing) {
  if (is_held(error)) {
    return true;
  }
  const DWORD attributes = GetFileAttributesW(final_path.data());
  return error == ERROR_ACCESS_DENIED && replacing == Replacing::regular_file &&
         attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
}

// Bytes written from the file's start, all of them unless a write fails;
// the file's pointer is left after them.
std::size_t write_count(HANDLE handle, std::string_view bytes) {
  std::size_t done = 0;
  if (SetFilePointerEx(handle, LARGE_INTEGER{}, nullptr, FILE_BEGIN) == 0) {
    return done;
  }
  DWORD count = 1;
  while (done < bytes.size() && count > 0) {
    const std::size_t rest = bytes.size() - done;
    const auto chunk = static_cast<DWORD>(std::min(rest, largest_chunk));
    if (WriteFile(handle, bytes.data() + done, chunk, &count, nullptr) == 0) {
      break;
    }
    done += count;
  }
  return done;
}

bool read_all(HANDLE handle, std::string& bytes) {
  std::size_t done = 0;
  DWORD count = 1;
  while (done < bytes.size() && count > 0) {
    const auto chunk = static_cast<DWORD>(std::min(bytes.size() - done, largest_chunk));
    if (ReadFile(handle, bytes.data() + done, chunk, &count, nullptr) == 0) {
      return false;
    }
    done += count;
  }
  return done == bytes.size();
}

bool is_lead_byte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }

std::size_t ansi_character(std::string_view text) {
  return text.size() > 1 && is_lead_byte(static_cast<unsigned char>(text[0])) ? 2 : 1;
}

}  // namespace

void prepare_process() {
  InitializeCriticalSection(&guard);
  SetConsoleCtrlHandler(remove_and_end, TRUE);
}

CharacterSize name_characters(std::string_view name) {
  return GetACP() == CP_UTF8 ? utf8_or_bytes(name) : ansi_character;
}

// Decoded by the code page first: in Windows-1252, 0x80 is the euro sign,
// and a trail byte of a two-byte code page is no character of its own.
bool is_control(std::string_view character) {
  constexpr wchar_t c1_first = 0x80;
  constexpr wchar_t c1_last = 0x9F;
  const auto first = static_cast<unsigned char>(character.front());
  if (first < 0x20 || first == 0x7F) {
    return character.size() == 1;
  }
  wchar_t decoded = 0;
  return MultiByteToWideChar(CP_ACP, 0, character.data(), static_cast<int>(character.size()),
                             &decoded, 1) == 1 &&
         decoded >= c1_first && decoded <= c1_last;
}

Fd open_input(const char* path) {
  HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return no_file;
  }
  // A device (COM1, AUX, a printer) may never end; only disk files are read.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return no_file;
  }
  return runtime_file(handle, _O_RDONLY);
}

// A directory is never opened as a file here (see open_input).
Got read_some(Fd file, char* data, std::size_t size) {
  const auto chunk = static_cast<unsigned>(std::min(size, largest_chunk));
  const int got = _read(file, data, chunk);
  return got < 0 ? Got{0, Got::Failure::other} : Got{static_cast<std::size_t>(got)};
}

bool write_all(Fd file, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto chunk = static_cast<unsigned>(std::min(bytes.size(), largest_chunk));
    const int written = _write(file, bytes.data(), chunk);
    if (written <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool close_file(Fd file) { return _close(file) == 0; }

std::optional<FileId> id_of(Fd file) {
  const auto info = information(handle_of(file));
  return info ? std::optional<FileId>(id_from(*info)) : std::nullopt;
}

std::optional<Entry> look_at(const char* path) {
  // Opens the entry itself, a link or a directory too, for no access but
  // its identity and attributes.
  HANDLE handle = CreateFileW(
      wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  const auto info = information(handle);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
  }
  if (!info) {
    return std::nullopt;
  }
  const bool regular_file = (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  const bool read_only = (info->dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  return Entry{id_from(*info), regular_file, !regular_file || !read_only, 0, 0, 0};
}

// Long paths are marked as such (see wide()).
bool path_fits(std::string_view path) { return path.size() < longest_path; }

std::size_t entry_name_start(std::string_view path) {
  return file_name_start(path, name_characters(path));
}

// A rename with write-through is on the disk when it returns: there is no
// folder to open or flush.
bool open_folder(Folder& /*folder*/) { return true; }
void close_folder(Folder& /*folder*/) {}
bool flush_folder(const Folder& /*folder*/) { return true; }

Created create_unnamed(const Folder& /*folder*/) { return {no_file, Refusal::not_supported}; }

Created create_temporary(const Folder& folder, const std::string& temporary,
                         const std::string& output) {
  const std::wstring name = wide((folder.path + temporary).c_str());
  const std::wstring target = wide((folder.path + output).c_str());
  if (name.size() >= longest_path || target.size() >= longest_path) {
    return {no_file, Refusal::other};
  }
  EnterCriticalSection(&guard);
  HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  Created created;
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    created.refusal = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
                          ? Refusal::name_taken
                      : error == ERROR_ACCESS_DENIED ? Refusal::by_folder
                                                     : Refusal::other;
  } else {
    created.file = runtime_file(handle, _O_WRONLY);
    if (created.file == no_file) {
      DeleteFileW(name.c_str());
      created.refusal = Refusal::other;
    } else {
      temporary_path.at(name.copy(temporary_path.data(), name.size())) = L'\0';
      final_path.at(target.copy(final_path.data(), target.size())) = L'\0';
      has_temporary = true;
    }
  }
  LeaveCriticalSection(&guard);
  return created;
}

// Windows keeps no POSIX owner or permission bits; a new file takes the
// folder's access list, and a read-only output is not replaced at all.
bool give_attributes(Fd /*file*/, const std::optional<Entry>& /*existing*/,
                     const Folder& /*folder*/, const std::string& /*name*/) {
  return true;
}

bool flush_file(Fd file) { return FlushFileBuffers(handle_of(file)) != 0; }

Naming name_unnamed(Fd /*file*/, const Folder& /*folder*/, const std::string& /*temporary*/,
                    const std::string& /*output*/, Replacing /*replacing*/) {
  return {Refusal::not_supported};
}

Refusal rename_temporary(const Folder& /*folder*/, Replacing replacing) {
  bool renamed = false;
  for (int attempt = 0; attempt < rename_attempts && !renamed; ++attempt) {
    if (attempt > 0) {
      Sleep(rename_wait_ms);
    }
    EnterCriticalSection(&guard);
    // Write-through: the rename is on the disk when the call returns.
    renamed = MoveFileExW(temporary_path.data(), final_path.data(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    const DWORD error = GetLastError();
    has_temporary = has_temporary && !renamed;
    LeaveCriticalSection(&guard);
    if (!renamed && !held_by_another(error, replacing)) {
      break;
    }
  }
  return renamed ? Refusal::none : Refusal::other;
}

bool remove_temporary(const Folder& /*folder*/) {
  EnterCriticalSection(&guard);
  const bool removed = DeleteFileW(temporary_path.data()) != 0;
  has_temporary = has_temporary && !removed;
  LeaveCriticalSection(&guard);
  return removed;
}

namespace {

// Waits for another program to let go of the file (another run writing it
// in place, which shares it with readers alone, or one holding a lock on
// it), trying again every few milliseconds for in_use_wait_ms.
template <typename Attempt>
bool with_turn_taken(Attempt attempt) {
  constexpr DWORD wait_ms = 10;
  for (int waited_ms = 0;; waited_ms += static_cast<int>(wait_ms)) {
    if (attempt()) {
      return true;
    }
    if (!is_held(GetLastError()) || waited_ms >= in_use_wait_ms) {
      return false;
    }
    Sleep(wait_ms);
  }
}

}  // namespace

Rewritable open_for_rewrite(const char* path, const FileId& existing, std::string& old) {
  // Read as well as written, so that the old bytes can be kept; shared with
  // readers alone, so that another run waits its turn.
  const std::wstring name = wide(path);
  HANDLE handle = INVALID_HANDLE_VALUE;
  const bool opened = with_turn_taken([&] {
    handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  if (!opened) {
    return {no_file, is_held(GetLastError())};
  }
  const auto info = information(handle);
  // Another program's lock is waited for too. Only the first byte is
  // locked: a lock keeps others from the bytes it covers, and readers need
  // not wait.
  OVERLAPPED at_start{};
  LARGE_INTEGER size{};
  const bool same = info && id_from(*info) == existing;
  const bool locked =
      same && with_turn_taken([&] {
        return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                          &at_start) != 0;
      });
  // Another file put there is no file held: the error is an earlier call's.
  const bool in_use = same && !locked && is_held(GetLastError());
  const bool keepable = locked && GetFileSizeEx(handle, &size) != 0 &&
                        static_cast<std::uint64_t>(size.QuadPart) <= largest_kept_file;
  if (keepable) {
    old.resize(static_cast<std::size_t>(size.QuadPart));
  }
  if (!keepable || !read_all(handle, old)) {
    CloseHandle(handle);
    return {no_file, in_use};
  }
  return {runtime_file(handle, _O_RDWR)};
}

// Room for the bytes from the start, without changing the file's length.
bool reserve(Fd file, std::size_t size) {
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  return SetFileInformationByHandle(handle_of(file), FileAllocationInfo, &allocation,
                                    sizeof allocation) != 0 ||
         GetLastError() != ERROR_DISK_FULL;
}

std::size_t write_at_start(Fd file, std::string_view bytes) {
  return write_count(handle_of(file), bytes);
}

bool cut(Fd file, std::size_t size) {
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  return SetFilePointerEx(handle_of(file), end, nullptr, FILE_BEGIN) != 0 &&
         SetEndOfFile(handle_of(file)) != 0;
}

// Ctrl+C waits until the file is whole again.
void hold_signals() { EnterCriticalSection(&guard); }

void release_signals() { LeaveCriticalSection(&guard); }

std::uint64_t process_seed() {
  LARGE_INTEGER ticks{};
  QueryPerformanceCounter(&ticks);
  return (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32U) ^
         static_cast<std::uint64_t>(ticks.QuadPart);
}

}  // namespace wexal::sys
