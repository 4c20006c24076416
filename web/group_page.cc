/*
 * Bundles several calculator files into one group file and picks a download name for it. Each note
 * is parsed, then compared with those before it for a clash of folder and name. The first failure
 * returns at once with the error set and no file built, so a group holds all the notes or none.
 */
#include "group_page.h"

#include <algorithm>
#include <vector>

#include "ti89/charset.h"
#include "ti89/file_reader.h"
#include "ti89/group_file.h"

namespace wexal::web {

namespace {

namespace ti89 = wexal::ti89;

std::string text_of(const ti89::NameField& field) {
  return ti89::decode_codes(ti89::name_in(field));
}

// The calculator keeps names in lower case: NOTES and notes are one.
bool same_name(const ti89::NameField& a, const ti89::NameField& b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return std::equal(a.begin(), a.end(), b.begin(),
                    [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

GroupResult group_page(std::span<const GroupNote> notes, ti89::Model model) {
  GroupResult result;
  std::vector<ti89::Variable> variables;
  for (const GroupNote& note : notes) {
    const auto file = ti89::read_calculator_file(note.file, "");
    // The order of the tests matters: the optional is dereferenced only once it is known to hold a
    // file.
    if (!file || !file->problem.empty() || file->variables.size() != 1) {
      result.error = std::string(note.label) + " has no file to put in the group";
      return result;
    }
    const ti89::Variable& variable = file->variables.front().variable;
    for (std::size_t i = 0; i < variables.size(); ++i) {
      if (same_name(variables[i].folder, variable.folder) &&
          same_name(variables[i].name, variable.name)) {
        // Each note that passes adds exactly one variable, so index i means the same note in both
        // lists.
        result.error = std::string(notes[i].label) + " and " + std::string(note.label) +
                       " would both be " + text_of(variable.folder) + "\\" +
                       text_of(variable.name) + " on the calculator: give one another name";
        return result;
      }
    }
    variables.push_back(variable);
  }
  result.file = ti89::group_file(model, variables);
  const bool one_folder = std::all_of(variables.begin(), variables.end(), [&](const auto& v) {
    // Exact comparison, unlike same_name: folders MAIN and main count as two, and the download
    // name falls back to notes.
    return v.folder == variables.front().folder;
  });
  const std::string folder = variables.empty() ? "" : text_of(variables.front().folder);
  result.download_name = (one_folder && !folder.empty() ? folder : "notes") +
                         std::string(ti89::model_info(model).group_extension);
  return result;
}

}  // namespace wexal::web
