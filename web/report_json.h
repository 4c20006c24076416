#pragma once

// The report of a conversion as JSON, for the page's script: what it shows,
// without the file itself, which the script reads from the core's memory.

#include <string>

#include "convert_page.h"
#include "group_page.h"

namespace wexal::web {

std::string to_json(const PageResult& result);
std::string to_json(const OpenedFile& opened);
std::string to_json(const GroupResult& result);

}  // namespace wexal::web
