#pragma once

#include <cstdio>
#include <memory>

namespace wexal {

// Closes the file on every way out. Where the close's result matters (an
// output's last bytes are written then), release the pointer and close it
// by hand.
struct FileCloser {
  void operator()(std::FILE* file) const { static_cast<void>(std::fclose(file)); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace wexal
