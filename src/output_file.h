#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "system.h"

namespace wexal {

enum class OutputStatus { written, cannot_create, cannot_write };

struct OutputResult {
  OutputStatus status;
  std::string left_behind;  // a temporary file that could not be removed
};

// Puts `bytes` at `path`, whose directory part is `directory`, so that the
// path holds, at every moment, what it held before or all of the new bytes:
// they go into a new file under a unique name in the same directory first,
// which is renamed over `path` once it is complete, and removed if anything
// fails. A link at `path` is replaced, not followed.
//
// `existing` is what stands at `path` now: a regular file gives the new one
// its permission bits, and one kept read-only is not replaced.
OutputResult replace_file(std::string_view directory, const std::string& path,
                          const std::optional<sys::Entry>& existing, std::string_view bytes);

}  // namespace wexal
