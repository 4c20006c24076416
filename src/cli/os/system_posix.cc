#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>

#include "cli/os/system.h"

namespace wexal::sys {

namespace {

// The named temporary file that a signal removes, kept in a fixed buffer:
// the handler may use nothing that allocates, and nor may the run while the
// file exists. Its name is one entry of the folder, never a path.
std::array<char, 256> temporary_name;      // NOLINT(*-non-const-global-variables)
std::array<char, 256> output_name;         // NOLINT(*-non-const-global-variables)
volatile std::sig_atomic_t has_temporary;  // NOLINT(*-non-const-global-variables)
volatile Fd temporary_folder = no_file;    // NOLINT(*-non-const-global-variables)
mode_t creation_mask = 022;                // NOLINT(*-non-const-global-variables): the umask

constexpr unsigned file_permission_bits = 0777U;
constexpr unsigned set_id_bits = 06000U;
constexpr unsigned new_file_permissions = 0666U;
constexpr mode_t private_file = 0600;

// Every signal whose default action ends the process, apart from SIGPIPE
// and SIGXFSZ, which are ignored. Those a system lacks are left out.
// NOLINTNEXTLINE(*-avoid-c-arrays): its length depends on the system
constexpr int ending_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS, SIGFPE,  SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGVTALRM, SIGPROF, SIGSYS, SIGXCPU,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

extern "C" void remove_and_end(int signal_number) {
  if (has_temporary != 0) {
    static_cast<void>(unlinkat(temporary_folder, temporary_name.data(), 0));
  }
  // Raised again with the default action, the signal waits in the mask
  // until this handler returns, then ends the process as it would have.
  static_cast<void>(std::signal(signal_number, SIG_DFL));
  static_cast<void>(std::raise(signal_number));
}

template <typename Visit>
void for_each_ending_signal(Visit visit) {
  for (const int signal_number : ending_signals) {
    visit(signal_number);
  }
#ifdef SIGRTMIN
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    visit(signal_number);
  }
#endif
}

// Only the named way needs the handlers: an unnamed file leaves nothing to
// remove, and a run that never names a temporary file pays nothing for
// them. One call a signal: a signal ignored by whoever started the run is
// put back to ignored.
void install_handlers() {
  static bool installed = false;
  if (installed) {
    return;
  }
  installed = true;
  struct sigaction action {};
  action.sa_handler = remove_and_end;
  sigfillset(&action.sa_mask);
  for_each_ending_signal([&](int signal_number) {
    struct sigaction before {};
    if (sigaction(signal_number, &action, &before) == 0 && before.sa_handler == SIG_IGN) {
      static_cast<void>(sigaction(signal_number, &before, nullptr));
    }
  });
}

// Keeps every signal waiting while a name and its record change together.
// glibc's sigprocmask leaves through the two signals it keeps for itself
// (32 and 33), which would end the run between two calls all the same, so
// Linux is asked directly.
#ifdef __linux__
using Mask = std::array<std::uint64_t, 2>;  // room for the largest kernel mask
constexpr std::size_t kernel_mask_size = (_NSIG - 1) / 8;

void block_all(Mask& before) {
  const Mask all = {~std::uint64_t{0}, ~std::uint64_t{0}};
  // NOLINTNEXTLINE(*-vararg): the system's own form
  syscall(SYS_rt_sigprocmask, SIG_BLOCK, all.data(), before.data(), kernel_mask_size);
}

void restore(const Mask& before) {
  // NOLINTNEXTLINE(*-vararg): the system's own form
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, before.data(), nullptr, kernel_mask_size);
}
#else
using Mask = sigset_t;

void block_all(Mask& before) {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
}

void restore(const Mask& before) { sigprocmask(SIG_SETMASK, &before, nullptr); }
#endif

class SignalsHeld {
 public:
  SignalsHeld() { block_all(before_); }
  ~SignalsHeld() { restore(before_); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  SignalsHeld(SignalsHeld&&) = delete;
  SignalsHeld& operator=(SignalsHeld&&) = delete;

 private:
  Mask before_{};
};

Mask held_before{};  // NOLINT(*-non-const-global-variables): from hold_signals to release_signals

FileId id_from(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

Refusal refusal_of(int error) {
  switch (error) {
    case EEXIST:
      return Refusal::name_taken;
    case EACCES:
    case EPERM:
      return Refusal::by_folder;
    default:
      return Refusal::other;
  }
}

// A rename is refused by the folder (a sticky one, where another user owns
// the output) or fails; it never finds its name taken.
Refusal refusal_of_rename(int error) {
  return refusal_of(error) == Refusal::by_folder ? Refusal::by_folder : Refusal::other;
}

// Bytes written from the start of `bytes`, in as many calls of
// `write_at(data, size, offset)` as it takes: all of them unless a write
// fails.
template <typename WriteAt>
std::size_t write_count(std::string_view bytes, WriteAt write_at) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write_at(bytes.data() + done, bytes.size() - done, done);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  return done;
}

bool read_all_at_start(Fd file, std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got =
        pread(file, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// A file that grants fewer bits than it should is more private than the old
// file or a new one; one that already grants them (a FAT stick, whose bits
// are the mount's and refuse a change) is as it should be.
bool give_bits(Fd file, unsigned wanted) {
  if (fchmod(file, wanted) == 0) {
    return true;
  }
  struct stat status {};
  return fstat(file, &status) == 0 && (status.st_mode & wanted) == wanted;
}

#ifdef __linux__
// A path that names an open file itself, through /proc, whatever stands at
// its name now.
using OpenFilePath = std::array<char, 32>;  // room for any int and the 0

OpenFilePath open_file_path(Fd file) {
  constexpr std::string_view open_files = "/proc/self/fd/";
  OpenFilePath path{};
  open_files.copy(path.data(), open_files.size());
  *std::to_chars(path.data() + open_files.size(), path.data() + path.size() - 1, file).ptr = '\0';
  return path;
}

std::array<char, 65536>
    attribute_names;  // NOLINT(*-non-const-global-variables): the largest list Linux gives
std::array<char, 65536>
    attribute_value;  // NOLINT(*-non-const-global-variables): and the largest value

// The old output, opened through the folder that the new file is made in,
// so that its attributes are that file's even if the folder's path now
// leads elsewhere (or, where another run has replaced it meanwhile, that
// run's, which took them from it). A file the run may not read is reached
// by a path that opens nothing (O_PATH), whose attributes are read through
// /proc.
struct OldFile {
  Fd file = no_file;
  OpenFilePath proc_path{};  // "" where the file itself was opened
};

OldFile open_old(const Folder& folder, const std::string& name) {
  OldFile old;
  constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  // NOLINTNEXTLINE(*-vararg): the system's own form
  old.file = openat(folder.handle, name.c_str(), O_RDONLY | flags);
  if (old.file == no_file && errno == EACCES) {
    // NOLINTNEXTLINE(*-vararg): the system's own form
    old.file = openat(folder.handle, name.c_str(), O_PATH | flags);
    old.proc_path = open_file_path(old.file);
  }
  return old;
}

ssize_t list_attributes(const OldFile& old) {
  return old.proc_path[0] == '\0'
             ? flistxattr(old.file, attribute_names.data(), attribute_names.size())
             : listxattr(old.proc_path.data(), attribute_names.data(), attribute_names.size());
}

ssize_t get_attribute(const OldFile& old, const char* name) {
  return old.proc_path[0] == '\0'
             ? fgetxattr(old.file, name, attribute_value.data(), attribute_value.size())
             : getxattr(old.proc_path.data(), name, attribute_value.data(), attribute_value.size());
}

// Copies the access list and the user's own attributes; the system's and
// the security modules' belong to the new file as it is. A list that
// cannot be copied fails the run: without it the bits would show its mask
// as the group's.
bool copy_extended_attributes(const OldFile& from, Fd to) {
  const ssize_t listed = list_attributes(from);
  if (listed < 0) {
    return errno == ENOTSUP;
  }
  for (ssize_t at = 0; at < listed;) {
    const char* name = &attribute_names.at(static_cast<std::size_t>(at));
    at += static_cast<ssize_t>(std::strlen(name)) + 1;
    if (std::strcmp(name, "system.posix_acl_access") != 0 && std::strncmp(name, "user.", 5) != 0) {
      continue;
    }
    const ssize_t size = get_attribute(from, name);
    if (size < 0
            ? errno != ENODATA
            : fsetxattr(to, name, attribute_value.data(), static_cast<std::size_t>(size), 0) != 0) {
      return false;
    }
  }
  return true;
}

// An old output removed meanwhile has nothing left to give.
bool copy_old_attributes(const Folder& folder, const std::string& name, Fd to) {
  const OldFile old = open_old(folder, name);
  if (old.file == no_file) {
    return errno == ENOENT;
  }
  const bool copied = copy_extended_attributes(old, to);
  static_cast<void>(close(old.file));
  return copied;
}

// A new file in a folder with a default access list takes it, as the kernel
// gives it to a file created with the mode 0666, the umask aside: each
// class's entry (the mask for the group where there is one) keeps only the
// bits of the mode. The new file was made private, so it is given here.
// Entries are a version (4 bytes), then tag (2), permissions (2), id (4),
// little-endian.
constexpr std::size_t acl_header_size = 4;
constexpr std::size_t acl_entry_size = 8;
constexpr unsigned acl_user_obj = 0x01;
constexpr unsigned acl_group_obj = 0x04;
constexpr unsigned acl_mask = 0x10;
constexpr unsigned acl_other = 0x20;
constexpr unsigned read_write = 6;

unsigned acl_tag(std::size_t entry) {
  return static_cast<unsigned char>(attribute_value.at(entry)) |
         (static_cast<unsigned>(static_cast<unsigned char>(attribute_value.at(entry + 1))) << 8U);
}

void keep_read_write(std::size_t entry) {
  const auto permissions = static_cast<unsigned char>(attribute_value.at(entry + 2));
  attribute_value.at(entry + 2) = static_cast<char>(permissions & read_write);
}

// 1 when the folder has a default access list and the file was given it,
// 0 when the folder has none, -1 when it could not be given.
int give_default_access(const Folder& folder, Fd file) {
  const ssize_t size = fgetxattr(folder.handle, "system.posix_acl_default", attribute_value.data(),
                                 attribute_value.size());
  if (size < 0) {
    return errno == ENODATA || errno == ENOTSUP ? 0 : -1;
  }
  const auto length = static_cast<std::size_t>(size);
  bool has_mask = false;
  for (std::size_t entry = acl_header_size; entry + acl_entry_size <= length;
       entry += acl_entry_size) {
    has_mask = has_mask || acl_tag(entry) == acl_mask;
  }
  for (std::size_t entry = acl_header_size; entry + acl_entry_size <= length;
       entry += acl_entry_size) {
    const unsigned tag = acl_tag(entry);
    if (tag == acl_user_obj || tag == acl_other || tag == (has_mask ? acl_mask : acl_group_obj)) {
      keep_read_write(entry);
    }
  }
  return fsetxattr(file, "system.posix_acl_access", attribute_value.data(), length, 0) == 0 ? 1
                                                                                            : -1;
}
#else
bool copy_old_attributes(const Folder& /*folder*/, const std::string& /*name*/, Fd /*to*/) {
  return true;
}
int give_default_access(const Folder& /*folder*/, Fd /*file*/) { return 0; }
#endif

// Takes the next run's turn at writing a file in place: an open file
// description lock, which goes with the file's closing, and which another
// program's lock (lockf, fcntl, a read lock too) keeps waiting. A file
// system that keeps no locks is written unlocked.
enum class Lock { taken, in_use, failed };

Lock lock_for_writing(Fd file) {
#ifdef F_OFD_SETLK
  constexpr int wait_ms = 10;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  for (int waited_ms = 0;;) {
    // NOLINTNEXTLINE(*-vararg): the system's own form
    if (fcntl(file, F_OFD_SETLK, &lock) == 0) {
      return Lock::taken;
    }
    const int error = errno;
    if (error == ENOLCK) {
      return Lock::taken;
    }
    if (error != EINTR && error != EAGAIN && error != EACCES) {
      return Lock::failed;
    }
    if (error != EINTR) {
      if (waited_ms >= in_use_wait_ms) {
        return Lock::in_use;
      }
      const timespec pause{0, wait_ms * 1000000L};
      static_cast<void>(nanosleep(&pause, nullptr));
      waited_ms += wait_ms;
    }
  }
#else
  static_cast<void>(file);
  return Lock::taken;
#endif
}

// Whether the file system writes over a file's blocks where they are, so
// that room reserved past the end is all that writing and putting back
// need. A copy-on-write one (btrfs, ZFS, bcachefs), or one on another
// machine (NFS, CIFS), needs new room even to write over old bytes, and
// could lose both: it is not written in place, nor is any not known here.
bool overwrites_in_place(Fd file) {
#ifdef __linux__
  constexpr long xfs_magic = 0x58465342;
  constexpr long exfat_magic = 0x2011BAB0;
  struct statfs system {};
  if (fstatfs(file, &system) != 0) {
    return false;
  }
  switch (static_cast<long>(system.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case xfs_magic:
    case TMPFS_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case exfat_magic:
      return true;
    default:
      return false;
  }
#else
  static_cast<void>(file);
  return false;
#endif
}

}  // namespace

void prepare_process() {
  creation_mask = umask(0);
  umask(creation_mask);
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
  static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
}

CharacterSize name_characters(std::string_view name) { return utf8_or_bytes(name); }

bool is_control(std::string_view character) {
  constexpr unsigned char c1_lead = 0xC2;  // U+0080-U+009F in UTF-8
  constexpr unsigned char c1_last = 0x9F;
  const auto first = static_cast<unsigned char>(character.front());
  if (character.size() == 1) {
    // A byte from 0x80 stands alone only in a name that is not UTF-8.
    return first < 0x20 || first == 0x7F || (first >= 0x80 && first <= c1_last);
  }
  return character.size() == 2 && first == c1_lead &&
         static_cast<unsigned char>(character[1]) <= c1_last;
}

Fd open_input(const char* path) {
  return open(path, O_RDONLY | O_CLOEXEC);  // NOLINT(*-vararg): the system's own form
}

Got read_some(Fd file, char* data, std::size_t size) {
  for (;;) {
    const ssize_t got = read(file, data, size);
    if (got >= 0) {
      return {static_cast<std::size_t>(got)};
    }
    if (errno != EINTR) {
      return {0, errno == EISDIR ? Got::Failure::is_directory : Got::Failure::other};
    }
  }
}

bool write_all(Fd file, std::string_view bytes) {
  const auto at_end = [file](const char* data, std::size_t size, std::size_t /*offset*/) {
    return write(file, data, size);
  };
  return write_count(bytes, at_end) == bytes.size();
}

// A close interrupted by a signal may or may not have closed; retrying could
// close another file, so it counts as done.
bool close_file(Fd file) { return close(file) == 0 || errno == EINTR; }

std::optional<FileId> id_of(Fd file) {
  struct stat status {};
  if (fstat(file, &status) != 0) {
    return std::nullopt;
  }
  return id_from(status);
}

std::optional<Entry> look_at(const char* path) {
  struct stat status {};
  if (lstat(path, &status) != 0) {
    return std::nullopt;
  }
  Entry entry{id_from(status),         S_ISREG(status.st_mode), true,
              status.st_mode & 07777U, status.st_uid,           status.st_gid};
  if (entry.regular_file) {
    entry.writable = faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
  }
  return entry;
}

bool path_fits(std::string_view path) { return path.size() < PATH_MAX; }

std::size_t entry_name_start(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

bool open_folder(Folder& folder) {
  const char* path = folder.path.empty() ? "." : folder.path.c_str();
  // NOLINTNEXTLINE(*-vararg): the system's own form
  folder.handle = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return folder.handle != no_file;
}

void close_folder(Folder& folder) {
  if (folder.handle != no_file) {
    static_cast<void>(close(folder.handle));
    folder.handle = no_file;
  }
}

// A file system that cannot flush a folder (EINVAL) orders its renames by
// itself.
bool flush_folder(const Folder& folder) { return fsync(folder.handle) == 0 || errno == EINVAL; }

Created create_unnamed(const Folder& folder) {
#ifdef O_TMPFILE
  // NOLINTNEXTLINE(*-vararg): the system's own form
  const Fd file = openat(folder.handle, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, private_file);
  if (file != no_file) {
    return {file};
  }
  // Kernels before O_TMPFILE take it for O_DIRECTORY (EISDIR); FAT, NFS
  // and CIFS refuse it (EOPNOTSUPP).
  const int error = errno;
  const bool unsupported = error == EISDIR || error == EOPNOTSUPP || error == EINVAL;
  return {no_file, unsupported ? Refusal::not_supported : refusal_of(error)};
#else
  static_cast<void>(folder);
  return {no_file, Refusal::not_supported};
#endif
}

Created create_temporary(const Folder& folder, const std::string& temporary,
                         const std::string& output) {
  if (temporary.size() >= temporary_name.size() || output.size() >= output_name.size()) {
    return {no_file, Refusal::other};
  }
  install_handlers();
  const SignalsHeld held;
  constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  // NOLINTNEXTLINE(*-vararg): the system's own form
  const Fd file = openat(folder.handle, temporary.c_str(), flags, private_file);
  if (file == no_file) {
    return {no_file, refusal_of(errno)};
  }
  std::memcpy(temporary_name.data(), temporary.c_str(), temporary.size() + 1);
  std::memcpy(output_name.data(), output.c_str(), output.size() + 1);
  temporary_folder = folder.handle;
  has_temporary = 1;
  return {file};
}

bool give_attributes(Fd file, const std::optional<Entry>& existing, const Folder& folder,
                     const std::string& name) {
  if (!existing || !existing->regular_file) {
    const int given = give_default_access(folder, file);
    return given == 0 ? give_bits(file, new_file_permissions & ~creation_mask) : given > 0;
  }
  // Another's file keeps its owner where the run may give it (as root), and
  // at least its group where the run is in it; else it becomes the run's
  // user's, which the README says.
  if (fchown(file, existing->owner, existing->group) != 0 &&
      fchown(file, static_cast<uid_t>(-1), existing->group) != 0) {
    // The new file stays the run's user's and group's.
  }
  // Set-ID bits would give the replacing user's rights to whoever runs a
  // file that is not even a program.
  return give_bits(file, existing->permissions & file_permission_bits) &&
         copy_old_attributes(folder, name, file);
}

bool flush_file(Fd file) { return fsync(file) == 0; }

Naming name_unnamed(Fd file, const Folder& folder, const std::string& temporary,
                    const std::string& output, Replacing replacing) {
#ifdef __linux__
  // Linking an open file needs privilege (AT_EMPTY_PATH) or /proc.
  const OpenFilePath open_file = open_file_path(file);
  const auto link_as = [&](const std::string& name) {
    if (linkat(AT_FDCWD, open_file.data(), folder.handle, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return Refusal::none;
    }
    const int error = errno;
    return error == EEXIST ? Refusal::name_taken : Refusal::not_supported;
  };
  if (replacing == Replacing::nothing) {
    return {link_as(output)};
  }
  const SignalsHeld held;
  const Refusal linked = link_as(temporary);
  if (linked != Refusal::none) {
    return {linked};
  }
  if (renameat(folder.handle, temporary.c_str(), folder.handle, output.c_str()) != 0) {
    const int error = errno;
    const bool removed = unlinkat(folder.handle, temporary.c_str(), 0) == 0;
    return {refusal_of_rename(error), !removed};
  }
  return {};
#else
  static_cast<void>(file);
  static_cast<void>(folder);
  static_cast<void>(temporary);
  static_cast<void>(output);
  static_cast<void>(replacing);
  return {Refusal::not_supported};
#endif
}

Refusal rename_temporary(const Folder& folder, Replacing /*replacing*/) {
  const SignalsHeld held;
  if (renameat(folder.handle, temporary_name.data(), folder.handle, output_name.data()) != 0) {
    return refusal_of_rename(errno);
  }
  has_temporary = 0;
  return Refusal::none;
}

bool remove_temporary(const Folder& folder) {
  const SignalsHeld held;
  if (unlinkat(folder.handle, temporary_name.data(), 0) != 0) {
    return false;
  }
  has_temporary = 0;
  return true;
}

Rewritable open_for_rewrite(const char* path, const FileId& existing, std::string& old) {
  // Not a link, nor another file put there since it was looked at; read as
  // well as written, so that the old bytes can be kept.
  // NOLINTNEXTLINE(*-vararg): the system's own form
  const Fd file = open(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file == no_file) {
    return {};
  }
  struct stat status {};
  const bool same = fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
                    id_from(status) == existing && overwrites_in_place(file);
  const Lock lock = same ? lock_for_writing(file) : Lock::failed;
  // Set-ID bits go: the kernel keeps them for a writer with the power to
  // (root), and drops them itself for one who may not change the bits.
  const bool keepable =
      lock == Lock::taken && fstat(file, &status) == 0 &&
      static_cast<std::size_t>(status.st_size) <= largest_kept_file &&
      ((status.st_mode & set_id_bits) == 0 ||
       fchmod(file, status.st_mode & file_permission_bits) == 0 || errno == EPERM);
  if (keepable) {
    old.resize(static_cast<std::size_t>(status.st_size));
  }
  if (!keepable || !read_all_at_start(file, old)) {
    static_cast<void>(close(file));
    return {no_file, lock == Lock::in_use};
  }
  return {file};
}

// Only the file system's own call: an emulation would write into the file.
bool reserve(Fd file, std::size_t size) {
#ifdef FALLOC_FL_KEEP_SIZE
  return fallocate(file, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0 ||
         errno == EOPNOTSUPP || errno == ENOSYS;
#else
  static_cast<void>(file);
  static_cast<void>(size);
  return true;
#endif
}

std::size_t write_at_start(Fd file, std::string_view bytes) {
  return write_count(bytes, [file](const char* data, std::size_t size, std::size_t offset) {
    return pwrite(file, data, size, static_cast<off_t>(offset));
  });
}

bool cut(Fd file, std::size_t size) { return ftruncate(file, static_cast<off_t>(size)) == 0; }

void hold_signals() { block_all(held_before); }

void release_signals() { restore(held_before); }

std::uint64_t process_seed() {
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  return (static_cast<std::uint64_t>(getpid()) << 32U) ^ static_cast<std::uint64_t>(ticks);
}

}  // namespace wexal::sys
