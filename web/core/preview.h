#pragma once

// The text as the calculator will show it: the body's lines, each code as
// its character, the changed ones marked, and lines that do not start as
// the calculator's text lines do flagged.

#include <string>
#include <string_view>
#include <vector>

#include "ti89/charset.h"
#include "ti89/text_body.h"

namespace wexal::web {

struct PreviewPart {
  std::string text;  // UTF-8
  bool changed = false;
};

struct PreviewLine {
  std::string flag;  // why the line is not plain text, or ""
  std::vector<PreviewPart> parts;
};

// Which of the body's bytes stand for changed characters, where the body's
// layout puts the codes written for them.
std::vector<bool> changed_in_body(const ti89::EncodedText& text,
                                  const ti89::TextBodyLayout& layout);

// The lines of `body`, split at every 0x0D.
std::vector<PreviewLine> preview_of(std::string_view body, const std::vector<bool>& changed);

}  // namespace wexal::web
