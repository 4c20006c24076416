#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cwchar>
#include <string>

#include "system.h"

namespace wexal::sys {

namespace {

// The temporary file that Ctrl+C, Ctrl+Break or closing the console
// removes, and the path it is to replace, converted before the file exists:
// nothing may allocate while it does. The console handler runs on a thread
// of its own, so the record is guarded, and the handler keeps the guard
// until the process has ended: the run cannot rename a file that the
// handler has just removed.
constexpr std::size_t longest_path = 32768;
wchar_t temporary_path[longest_path];  // NOLINT(*-avoid-c-arrays,*-non-const-global-variables)
wchar_t final_path[longest_path];      // NOLINT(*-avoid-c-arrays,*-non-const-global-variables)
bool has_temporary = false;            // NOLINT(*-non-const-global-variables)
CRITICAL_SECTION guard;                // NOLINT(*-non-const-global-variables)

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
  if (text.size() < MAX_PATH - 12 || text.starts_with(L"\\\\?\\")) {
    return text;
  }
  std::wstring full(longest_path, L'\0');
  const DWORD length = GetFullPathNameW(text.c_str(), longest_path, full.data(), nullptr);
  if (length == 0 || length >= longest_path - 8) {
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
    DeleteFileW(temporary_path);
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
bool held_by_another(DWORD error, bool replaces_file) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
    return true;
  }
  const DWORD attributes = GetFileAttributesW(final_path);
  return error == ERROR_ACCESS_DENIED && replaces_file && attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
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

std::ptrdiff_t read_some(Fd file, char* data, std::size_t size) {
  const auto chunk = static_cast<unsigned>(size < 0x40000000 ? size : 0x40000000);
  return _read(file, data, chunk);
}

bool write_all(Fd file, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto chunk = static_cast<unsigned>(bytes.size() < 0x40000000 ? bytes.size() : 0x40000000);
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

Fd create_temporary(const char* temporary, const char* path) {
  const std::wstring name = wide(temporary);
  const std::wstring target = wide(path);
  if (name.size() >= longest_path || target.size() >= longest_path) {
    errno = ENAMETOOLONG;
    return no_file;
  }
  EnterCriticalSection(&guard);
  HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  Fd file = no_file;
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    errno = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? EEXIST
            : error == ERROR_ACCESS_DENIED                              ? EACCES
                                                                        : EINVAL;
  } else {
    file = runtime_file(handle, _O_WRONLY);
    if (file == no_file) {
      DeleteFileW(name.c_str());
    } else {
      name.copy(temporary_path, name.size());
      temporary_path[name.size()] = L'\0';
      target.copy(final_path, target.size());
      final_path[target.size()] = L'\0';
      has_temporary = true;
    }
  }
  LeaveCriticalSection(&guard);
  return file;
}

// Windows keeps no POSIX owner or permission bits; a new file takes the
// folder's access list, and a read-only output is not replaced at all.
void take_attributes(Fd /*temporary*/, const std::optional<Entry>& /*existing*/,
                     const char* /*path*/) {}

bool flush_file(Fd file) { return FlushFileBuffers(handle_of(file)) != 0; }

Renamed rename_temporary(bool replaces_file) {
  bool renamed = false;
  for (int attempt = 0; attempt < 50 && !renamed; ++attempt) {
    if (attempt > 0) {
      Sleep(20);
    }
    EnterCriticalSection(&guard);
    // Write-through: the rename is on the disk when the call returns.
    renamed = MoveFileExW(temporary_path, final_path,
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    const DWORD error = GetLastError();
    has_temporary = has_temporary && !renamed;
    LeaveCriticalSection(&guard);
    if (!renamed && !held_by_another(error, replaces_file)) {
      break;
    }
  }
  return {renamed, renamed};
}

bool remove_temporary() {
  EnterCriticalSection(&guard);
  const bool removed = DeleteFileW(temporary_path) != 0;
  has_temporary = has_temporary && !removed;
  LeaveCriticalSection(&guard);
  return removed;
}

Rewrite rewrite_in_place(const char* path, const FileId& existing, std::string_view bytes) {
  HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  const auto info = information(handle);
  if (!info || id_from(*info) != existing) {
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
    }
    return Rewrite::not_opened;
  }
  // Ctrl+C waits until the file is whole again.
  EnterCriticalSection(&guard);
  bool written = true;
  for (std::string_view rest = bytes; written && !rest.empty();) {
    DWORD count = 0;
    const auto chunk = static_cast<DWORD>(rest.size() < 0x40000000 ? rest.size() : 0x40000000);
    written = WriteFile(handle, rest.data(), chunk, &count, nullptr) != 0 && count > 0;
    rest.remove_prefix(count);
  }
  written = written && SetEndOfFile(handle) != 0 && FlushFileBuffers(handle) != 0;
  written = CloseHandle(handle) != 0 && written;
  LeaveCriticalSection(&guard);
  return written ? Rewrite::done : Rewrite::failed;
}

bool refused_by_folder() { return errno == EACCES; }

std::uint64_t process_seed() {
  LARGE_INTEGER ticks{};
  QueryPerformanceCounter(&ticks);
  return (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32U) ^
         static_cast<std::uint64_t>(ticks.QuadPart);
}

}  // namespace wexal::sys
