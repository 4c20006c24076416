#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "system.h"

namespace wexal {

// A path to replace, and all that replacing it needs, made before anything
// is created: nothing may allocate while the temporary file exists.
struct Replacement {
  std::string path;
  // "<directory>wexal-XXXXXXXX.tmp", in the path's folder; the digits
  // change in place until a free name is found. Not ".89t": a file left by
  // a killed run must never pass for a calculator file.
  std::string temporary;
  std::optional<sys::Entry> existing;  // what stands at the path now
};

// `directory` is the path's directory part, "" for the current one.
Replacement plan_replacement(std::string_view directory, std::string path);

enum class OutputStatus { written, cannot_create, cannot_write };

struct OutputResult {
  OutputStatus status = OutputStatus::written;
  bool left_behind = false;  // the temporary file could not be removed
};

// Puts `bytes` at the path so that it holds, at every moment and across a
// power cut, what it held before or all of the new bytes: they go into a
// new file under a unique name in the same folder, which takes over the old
// file's owner and permissions and is flushed to the disk, then renamed
// over the path. A failure removes it. A link at the path is replaced, not
// followed; a regular file kept read-only is not replaced.
//
// Only where the folder refuses new files but the file there may be
// written is that file written over in place.
OutputResult replace_file(Replacement& target, std::string_view bytes);

}  // namespace wexal
