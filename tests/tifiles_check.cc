// Reads a file with libtifiles2, for tests that are not written in C++ (the
// web page's), and prints what it found, one field a line:
//   folder <name>  name <name>  type <n>  checksum <ok|bad>  data <hex>
// Exits 1 when libtifiles2 does not take the file as a TI-89 variable file.

#include <cstdio>
#include <optional>
#include <span>

#include "tifiles_reader.h"

int main(int argc, char* argv[]) {
  const std::span<char*> args(argv, static_cast<std::size_t>(argc));
  if (args.size() != 2) {
    return 2;
  }
  const std::optional<wexal::test::TifilesView> view = wexal::test::read_with_tifiles(args[1]);
  if (!view || !view->is_ti89) {
    return 1;
  }
  // NOLINTBEGIN(*-vararg)
  std::printf("folder %s\nname %s\ntype %u\nchecksum %s\ndata ", view->folder.c_str(),
              view->name.c_str(), view->type,
              view->checksum == view->stored_checksum ? "ok" : "bad");
  for (const char byte : view->data) {
    std::printf("%02x", static_cast<unsigned char>(byte));
  }
  std::printf("\n");
  // NOLINTEND(*-vararg)
  return 0;
}
