#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "system.h"

namespace wexal::sys {

namespace {

// The temporary file that Ctrl+C or Ctrl+Break removes; empty when there is
// none. The console handler runs on a thread of its own, so the record is
// guarded, and the handler keeps the guard until the process has ended:
// the run cannot rename a file that the handler has just removed.
wchar_t temporary_path[32768];  // NOLINT(*-avoid-c-arrays,*-non-const-global-variables)
bool has_temporary = false;     // NOLINT(*-non-const-global-variables)
CRITICAL_SECTION guard;         // NOLINT(*-non-const-global-variables)

// Paths are taken in the ANSI code page, as the C runtime takes them, and
// handed to the system's UTF-16 calls, whose paths are not cut at MAX_PATH
// as the ANSI calls' are.
std::wstring wide(const char* path) {
  const int size = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path, -1, text.data(), size);
  text.resize(text.size() - 1);
  return text;
}

// Another program (a virus scanner, an indexer, another run) may hold the
// output open for a moment: the rename is tried again for a while.
bool is_passing(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_LOCK_VIOLATION;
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
  return FALSE;  // the default handler ends the process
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

}  // namespace

void prepare_process() {
  InitializeCriticalSection(&guard);
  SetConsoleCtrlHandler(remove_and_end, TRUE);
}

Fd open_input(const char* path) { return _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT); }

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
  // NOLINTNEXTLINE(*-reinterpret-cast, performance-no-int-to-ptr): the runtime's
  const auto info = information(reinterpret_cast<HANDLE>(_get_osfhandle(file)));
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
  return Entry{id_from(*info), regular_file, !regular_file || !read_only, 0};
}

Fd create_temporary(const char* path) {
  const std::wstring name = wide(path);
  if (name.size() >= std::size(temporary_path)) {
    errno = ENAMETOOLONG;
    return no_file;
  }
  EnterCriticalSection(&guard);
  HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  Fd file = no_file;
  if (handle == INVALID_HANDLE_VALUE) {
    errno = GetLastError() == ERROR_FILE_EXISTS ? EEXIST : EACCES;
  } else {
    // NOLINTNEXTLINE(*-reinterpret-cast): the runtime takes it as an integer
    file = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (file == no_file) {
      CloseHandle(handle);
      DeleteFileW(name.c_str());
    } else {
      name.copy(temporary_path, name.size());
      temporary_path[name.size()] = L'\0';
      has_temporary = true;
    }
  }
  LeaveCriticalSection(&guard);
  return file;
}

// Windows keeps no POSIX permission bits; a read-only output is not
// replaced at all.
void set_permissions(Fd /*temporary*/, unsigned /*permissions*/) {}

bool rename_temporary(const char* temporary, const char* path) {
  const std::wstring from = wide(temporary);
  const std::wstring to = wide(path);
  bool renamed = false;
  for (int attempt = 0; attempt < 50 && !renamed; ++attempt) {
    if (attempt > 0) {
      Sleep(20);
    }
    EnterCriticalSection(&guard);
    renamed = MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    const DWORD error = GetLastError();
    has_temporary = has_temporary && !renamed;
    LeaveCriticalSection(&guard);
    if (!renamed && !is_passing(error)) {
      break;
    }
  }
  return renamed;
}

bool remove_temporary(const char* temporary) {
  const std::wstring name = wide(temporary);
  EnterCriticalSection(&guard);
  const bool removed = DeleteFileW(name.c_str()) != 0;
  has_temporary = has_temporary && !removed;
  LeaveCriticalSection(&guard);
  return removed;
}

std::uint64_t process_seed() {
  LARGE_INTEGER ticks{};
  QueryPerformanceCounter(&ticks);
  return (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32U) ^
         static_cast<std::uint64_t>(ticks.QuadPart);
}

}  // namespace wexal::sys
