#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/os/system.h"

namespace wexal {

// A path to replace, and all that replacing it needs, made before anything
// is created: nothing may allocate while a named temporary file exists.
struct Replacement {
  std::string path;    // as messages show it
  sys::Folder folder;  // the path's folder, as the system reads the path
  std::string name;    // the output's entry in that folder
  // "wexal-XXXXXXXX.tmp", an entry of the same folder, whatever the
  // output's name is; the digits change in place until a free name is found.
  // Not ".89t": a file left by a killed run must never pass for a
  // calculator file.
  std::string temporary;
  std::optional<sys::Entry> existing;  // what stands at the path now
};

Replacement plan_replacement(std::string path);

// in_use: another program held the file that was to be written in place.
enum class OutputStatus { written, cannot_create, cannot_write, in_use };

struct OutputResult {
  OutputStatus status = OutputStatus::written;
  bool left_behind = false;  // the temporary file could not be removed
};

// Puts `bytes` at the path so that it holds, at every moment and across a
// power cut, what it held before or all of the new bytes: they go into a
// new file in the same folder that has no name yet (or, where the system
// has none such, a private one under a unique temporary name), which takes
// over the old file's owner and permissions and is flushed to the disk,
// then named over the path. A failure leaves no new name. A link at the
// path is replaced, not followed; a regular file kept read-only is not
// replaced.
//
// Only where the folder refuses a new file, or refuses to replace the old
// one, but the file there may be written, is that file written over in
// place, and put back as it was if that fails.
OutputResult replace_file(Replacement& target, std::string_view bytes);

}  // namespace wexal
