/* The floor for what a run of wexal must do, in C and nothing more: the
 * durable replacement of durable_floor.c, plus what a run owes its user
 * besides. It puts a handler on every signal that would end the process,
 * reads the text, makes its body in the same buffer, looks at the output
 * and the input (that the one is not the other, that the output may be
 * written), creates the new file for the run alone under held signals,
 * gives it the old file's owner, bits and attributes, and renames it
 * under held signals too.
 *
 *   duty_floor TEXT OUTPUT   (OUTPUT in the current folder, and existing)
 *
 * Set beside durable_floor, it shows what those duties cost any program.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

enum { max_text = 65534, header = 90 };

static const int ending[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,
                             SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,   SIGALRM, SIGTERM, SIGVTALRM,
                             SIGPROF, SIGSYS,  SIGXCPU, SIGSTKFLT, SIGPOLL, SIGPWR};

static void on_signal(int number) {
  unlink("duty.tmp");
  signal(number, SIG_DFL);
  raise(number);
}

static void catch_ending_signals(sigset_t* set) {
  sigemptyset(set);
  for (size_t i = 0; i < sizeof ending / sizeof *ending; i++) sigaddset(set, ending[i]);
  for (int number = SIGRTMIN; number <= SIGRTMAX; number++) sigaddset(set, number);
  struct sigaction action = {.sa_handler = on_signal, .sa_mask = *set};
  for (int number = 1; number < NSIG; number++) {
    if (sigismember(set, number) == 1) sigaction(number, &action, NULL);
  }
}

/* The body over the text, as wexal makes it: the text moves to the end of
 * the body's room and the body is written from the start. */
static size_t encode(char* bytes, size_t length) {
  size_t size = length + 3;
  for (const char* at = memchr(bytes, '\n', length); at != NULL;
       at = memchr(at + 1, '\n', length - (size_t)(at + 1 - bytes))) {
    size += at == bytes || at[-1] != '\r';
  }
  memmove(bytes + size - length, bytes, length);
  const char *rest = bytes + size - length, *end = bytes + size;
  char* to = bytes;
  *to++ = ' ';
  for (;;) {
    const char* line_feed = memchr(rest, '\n', (size_t)(end - rest));
    const char* line_end = line_feed == NULL ? end : line_feed;
    if (line_feed != NULL && line_end > rest && line_end[-1] == '\r') line_end--;
    memmove(to, rest, (size_t)(line_end - rest));
    to += line_end - rest;
    if (line_feed == NULL) break;
    *to++ = '\r';
    *to++ = ' ';
    rest = line_feed + 1;
  }
  to[0] = 0;
  to[1] = (char)0xE0;
  return size;
}

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  mode_t mask = umask(0);
  umask(mask);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  sigset_t ending_set, before;
  catch_ending_signals(&ending_set);

  int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  char* file = malloc(header + max_text + 2);
  char* text = file + header;
  ssize_t length = in < 0 || file == NULL ? -1 : read(in, text, max_text);
  if (length < 0 || read(in, text + length, (size_t)(max_text - length)) != 0) return 2;
  size_t size = encode(text, (size_t)length);
  memset(file, 0, header);
  memset(text + size, 0, 2);

  struct stat output, input, opened;
  if (lstat(argv[2], &output) != 0 || faccessat(AT_FDCWD, argv[2], W_OK, AT_EACCESS) != 0 ||
      lstat(argv[1], &input) != 0 || fstat(in, &opened) != 0 || output.st_ino == opened.st_ino) {
    return 3;
  }
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  srand((unsigned)(now.tv_nsec ^ getpid()));

  sigprocmask(SIG_BLOCK, &ending_set, &before);
  int out = open("duty.tmp", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  sigprocmask(SIG_SETMASK, &before, NULL);
  char names[256];
  size_t bytes = header + size + 2;
  if (out < 0 || write(out, file, bytes) != (ssize_t)bytes ||
      fchown(out, output.st_uid, output.st_gid) != 0 || fchmod(out, output.st_mode & 0777) != 0 ||
      llistxattr(argv[2], names, sizeof names) < 0 || fsync(out) != 0 || close(out) != 0) {
    return 4;
  }
  sigprocmask(SIG_BLOCK, &ending_set, &before);
  int renamed = rename("duty.tmp", argv[2]);
  sigprocmask(SIG_SETMASK, &before, NULL);
  if (renamed != 0 || folder < 0 || fsync(folder) != 0 || close(folder) != 0) return 5;
  free(file);
  return close(in) == 0 ? 0 : 6;
}
