#pragma once

// Many notes in one group file, as the link software sends them in one go.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ti89/models.h"

namespace wexal::web {

struct GroupNote {
  std::string_view label;  // what the page calls the note: its file's name
  std::string_view file;   // its single-variable file, as convert_page made it
};

struct GroupResult {
  // Why no group can be made: every pair of notes that clash, each named.
  std::vector<std::string> problems;
  // Of each note, in order: what it clashes with ("" for none), for its own
  // line, and a name no other note has in its folder, nor is given to
  // another note here.
  std::vector<std::string> clashes;
  std::vector<std::string> free_names;
  std::string file;
  std::string download_name;
};

// One group file for `model` holding the notes' variables, for a download
// named `name` (as typed; when empty, the notes' one folder, or "notes").
// Two notes that the calculator would take for one variable (the same
// folder and name, letters in either case) are refused, naming both.
GroupResult group_page(std::span<const GroupNote> notes, ti89::Model model,
                       std::string_view name = {});

}  // namespace wexal::web
