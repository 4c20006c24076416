#include "write_in_place.h"

#include <algorithm>

namespace wexal {

const InPlaceCalls system_calls = {
    sys::open_for_rewrite, sys::reserve,    sys::write_at_start, sys::cut,
    sys::flush_file,       sys::close_file, sys::hold_signals,   sys::release_signals};

namespace {

// Puts back the old file's bytes that the failed write may have changed,
// and its length. Only those: where blocks shared with another file are
// copied on write (xfs's reflinks), the others would need new room. The
// run fails whatever this does: the new bytes are already reported lost.
void put_back(const InPlaceCalls& calls, sys::Fd file, std::string_view old, std::size_t changed) {
  if (calls.write_at_start(file, old.substr(0, changed)) == changed &&
      calls.cut(file, old.size())) {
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
  std::size_t changed = calls.write_at_start(opened.file, bytes);
  bool written = changed == bytes.size();
  if (written && bytes.size() < old.size()) {
    // A cut that fails may have cut all the same: ext4 sets the length
    // first.
    changed = old.size();
    written = calls.cut(opened.file, bytes.size());
  }
  written = written && calls.flush(opened.file);
  if (!written) {
    put_back(calls, opened.file, old, std::min(changed, old.size()));
  }
  // Once flushed, the new bytes are on the disk: a close that fails then
  // (as NFS may) loses nothing.
  static_cast<void>(calls.close(opened.file));
  calls.release_signals();
  return written ? Rewrite::done : Rewrite::failed;
}

}  // namespace wexal
