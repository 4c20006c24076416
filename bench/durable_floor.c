/* The floor for a durable replacement: what any program must do to put a
 * file at a path so that a power cut leaves the old file or the whole new
 * one. Writes the bytes of IMAGE into a new file beside OUTPUT, flushes it,
 * renames it over OUTPUT and flushes the folder.
 *
 *   durable_floor IMAGE OUTPUT [--no-flush]   (OUTPUT in the current folder)
 *
 * With --no-flush it leaves out both fsync calls: the cost of durability
 * is the difference.
 */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char **argv) {
  static char bytes[1 << 17];
  if (argc != 3 && !(argc == 4 && strcmp(argv[3], "--no-flush") == 0)) {
    return 1;
  }
  int flush = argc == 3;
  int in = open(argv[1], O_RDONLY);
  ssize_t size = in < 0 ? -1 : read(in, bytes, sizeof bytes);
  if (size < 0 || close(in) != 0) {
    return 2;
  }
  int out = open("floor.tmp", O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (out < 0 || write(out, bytes, (size_t)size) != size || (flush && fsync(out) != 0) ||
      close(out) != 0 ||
      rename("floor.tmp", argv[2]) != 0) {
    return 3;
  }
  int folder = open(".", O_RDONLY | O_DIRECTORY);
  if (folder < 0 || (flush && fsync(folder) != 0) || close(folder) != 0) {
    return 4;
  }
  return 0;
}
