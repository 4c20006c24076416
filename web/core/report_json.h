#pragma once

// The report of a conversion as JSON, for the page's script: what it shows,
// without the file itself, which the script reads from the core's memory.

#include <string>
#include <string_view>
#include <vector>

#include "convert_page.h"
#include "group_page.h"
#include "ti89/link/link.h"

namespace wexal::web {

std::string to_json(const PageResult& result);
// The same, with `preview` (JSON) in place of the preview's lines.
std::string to_json(const PageResult& result, std::string_view preview);
// Of the preview's `lines`, those that are not as the page shows them
// (`shown`, each line's JSON; all of them when `fresh`), each as its index
// and its JSON text, and how many lines there are:
// {"count":N,"changed":[[index,"{...}"],...]}. A keystroke changes one line
// of thousands, and the page builds again only what changed; it reads a
// line's JSON only when it draws the line. `shown` becomes `lines`.
std::string changed_lines_json(const std::vector<PreviewLine>& lines,
                               std::vector<std::string>& shown, bool fresh);
std::string to_json(const OpenedFile& opened);
std::string to_json(const GroupResult& result);
// A step of a sending: the sizes of the OUT transfers (their bytes follow
// one another in the core's file), the wait, the progress, and how it
// ended.
std::string to_json(const ti89::link::Step& step, const ti89::link::Sending& sending);

// A receiving's step, with the listing so far and the sizes of the files
// received (each text's single-variable file, in `files`).
std::string receiving_json(const ti89::link::Step& step, const ti89::link::Sending& sending,
                           const std::vector<std::string>& files);

// Text as a JSON string, and a list of them.
std::string quoted(std::string_view text);
std::string list(const std::vector<std::string>& texts);

// What the page and the core both need to know, from the core alone: the
// models, the encodings, the largest body, the largest text file, the
// deciding prefix and the calculator files' signatures.
std::string facts_json();

}  // namespace wexal::web
