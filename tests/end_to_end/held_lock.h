#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>

namespace wexal::test {

// Holds a lock on the file until `release` is called, from another process,
// as another program would.
class HeldLock {
 public:
  HeldLock(const std::filesystem::path& path, bool read_lock) {
    std::array<int, 2> ends{};
    // Not inherited by the runs, which would keep the lock held.
    EXPECT_EQ(pipe2(ends.data(), O_CLOEXEC), 0);
    std::array<int, 2> taken{};
    EXPECT_EQ(pipe2(taken.data(), O_CLOEXEC), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(ends[1]);
      const int file = open(path.c_str(), read_lock ? O_RDONLY : O_RDWR);  // NOLINT(*-vararg)
      struct flock lock {};
      lock.l_type = F_RDLCK;
      lock.l_whence = SEEK_SET;
      // NOLINTNEXTLINE(*-vararg)
      const bool held = read_lock ? fcntl(file, F_SETLK, &lock) == 0 : lockf(file, F_LOCK, 0) == 0;
      const char done = held ? 'y' : 'n';
      static_cast<void>(write(taken[1], &done, 1));
      char ignored = 0;
      static_cast<void>(read(ends[0], &ignored, 1));
      _exit(0);
    }
    close(ends[0]);
    close(taken[1]);
    release_ = ends[1];
    char done = 0;
    EXPECT_EQ(read(taken[0], &done, 1), 1);
    EXPECT_EQ(done, 'y') << "the lock was not taken";
    close(taken[0]);
  }
  void release() {
    if (release_ >= 0) {
      close(release_);
      release_ = -1;
      waitpid(pid_, nullptr, 0);
    }
  }
  ~HeldLock() { release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  HeldLock(HeldLock&&) = delete;
  HeldLock& operator=(HeldLock&&) = delete;

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};

}  // namespace wexal::test
