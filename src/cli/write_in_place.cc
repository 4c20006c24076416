#include "write_in_place.h"

namespace wexal {

const InPlaceCalls system_calls = {
    sys::open_for_rewrite, sys::reserve,    sys::write_at_start, sys::cut,
    sys::flush_file,       sys::close_file, sys::hold_signals,   sys::release_signals};

namespace {

// Puts the old file's bytes and length back, all of them: a cut that fails
// may have cut all the same (ext4 sets the length first). The run fails
// whatever this does: the new bytes are already reported lost.
void put_back(const InPlaceCalls& calls, sys::Fd file, std::string_view old) {
  if (calls.write_at_start(file, old) == old.size() && calls.cut(file, old.size())) {
    static_cast<void>(calls.flush(file));
  }
}

}  // namespace

Rewrite rewrite_in_place(const InPlaceCalls& calls, const char* path, const sys::FileId& existing,
                         std::string_view bytes) {
  std::string old;
  const sys::Rewritable opened = calls.open_for_rewrite(path, existing, old);
  if (opened.file == sys::no_file) {
    return opened.in_use ? Rewrite::in_use : Rewrite::not_opened;
  }
  // Past the old end only: the old bytes' blocks are written over where
  // they are.
  if (bytes.size() > old.size() && !calls.reserve(opened.file, bytes.size())) {
    static_cast<void>(calls.close(opened.file));
    return Rewrite::failed;
  }
  calls.hold_signals();
  const bool written = calls.write_at_start(opened.file, bytes) == bytes.size() &&
                       (bytes.size() >= old.size() || calls.cut(opened.file, bytes.size())) &&
                       calls.flush(opened.file);
  if (!written) {
    put_back(calls, opened.file, old);
  }
  // Once flushed, the new bytes are on the disk: a close that fails then
  // (as NFS may) loses nothing.
  static_cast<void>(calls.close(opened.file));
  calls.release_signals();
  return written ? Rewrite::done : Rewrite::failed;
}

}  // namespace wexal
