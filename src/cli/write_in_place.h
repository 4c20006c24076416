#pragma once

// Writing an output over in place, where its folder lets the run write the
// file but not replace it: the old bytes are kept, the next run's turn is
// taken, room is reserved, the new bytes written and the file cut to them
// and flushed; if any of that fails, the old bytes are put back. The steps
// run on the few system calls below, so that a fake system can fail each
// in turn.

#include <string>
#include <string_view>

#include "cli/os/system.h"

namespace wexal {

struct InPlaceCalls {
  sys::Rewritable (*open_for_rewrite)(const char* path, const sys::FileId& existing,
                                      std::string& old);
  bool (*reserve)(sys::Fd file, std::size_t size);
  std::size_t (*write_at_start)(sys::Fd file, std::string_view bytes);
  bool (*cut)(sys::Fd file, std::size_t size);
  bool (*flush)(sys::Fd file);
  bool (*close)(sys::Fd file);
  void (*hold_signals)();
  void (*release_signals)();
};

// The system's own.
extern const InPlaceCalls system_calls;

// not_opened leaves the file as it was, unread or unwritable; in_use leaves
// it to another program that held it; failed has put the old bytes back as
// far as the system let it; done has the new bytes on the disk.
enum class Rewrite { not_opened, in_use, failed, done };

Rewrite rewrite_in_place(const InPlaceCalls& calls, const char* path, const sys::FileId& existing,
                         std::string_view bytes);

}  // namespace wexal
