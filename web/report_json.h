#pragma once

// The report of a conversion as JSON, for the page's script: what it shows,
// without the file itself, which the script reads from the core's memory.

#include <string>

#include "convert_page.h"

namespace wexal::web {

std::string to_json(const PageResult& result);

}  // namespace wexal::web
