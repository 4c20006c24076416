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

// A file name as any system takes it: what Windows refuses in one, and
// control characters, become _.
std::string file_name_of(std::string_view typed) {
  std::string name;
  for (const char c : typed) {
    const bool refused = static_cast<unsigned char>(c) < 0x20 || c == 0x7F ||
                         std::string_view(R"(\/:*?"<>|)").find(c) != std::string_view::npos;
    name += refused ? '_' : c;
  }
  return name;
}

std::vector<ti89::Variable> variables_of(std::span<const GroupNote> notes,
                                         std::vector<std::string>& problems) {
  std::vector<ti89::Variable> variables;
  for (const GroupNote& note : notes) {
    const auto file = ti89::read_calculator_file(note.file, "");
    if (!file || !file->problem.empty() || file->variables.size() != 1) {
      problems.push_back(std::string(note.label) + " has no file to put in the group");
      continue;
    }
    variables.push_back(file->variables.front().variable);
  }
  return variables;
}

// The name a group gets by itself: its variables' one folder, or "notes".
std::string own_name(const std::vector<ti89::Variable>& variables) {
  const bool one_folder = std::all_of(variables.begin(), variables.end(), [&](const auto& v) {
    return v.folder == variables.front().folder;
  });
  const std::string folder = variables.empty() ? "" : text_of(variables.front().folder);
  return one_folder && !folder.empty() ? folder : "notes";
}

}  // namespace

GroupResult group_page(std::span<const GroupNote> notes, ti89::Model model, std::string_view name) {
  GroupResult result;
  const std::vector<ti89::Variable> variables = variables_of(notes, result.problems);
  if (!result.problems.empty()) {
    return result;
  }
  for (std::size_t i = 0; i < variables.size(); ++i) {
    for (std::size_t j = i + 1; j < variables.size(); ++j) {
      if (same_name(variables[i].folder, variables[j].folder) &&
          same_name(variables[i].name, variables[j].name)) {
        result.problems.push_back(std::string(notes[i].label) + " and " +
                                  std::string(notes[j].label) + " would both be " +
                                  text_of(variables[j].folder) + "\\" + text_of(variables[j].name) +
                                  " on the calculator: give one another name");
      }
    }
  }
  if (!result.problems.empty()) {
    return result;
  }
  result.file = ti89::group_file(model, variables);
  result.download_name = (name.empty() ? own_name(variables) : file_name_of(name)) +
                         std::string(ti89::model_info(model).group_extension);
  return result;
}

}  // namespace wexal::web
