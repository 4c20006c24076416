/*
 * Packs the variables of many single-variable files into one group file, or says why that cannot
 * be done. group_page first reads the notes through variables_of and stops if one of them cannot
 * be used. Then it compares every pair of variables, and on a clash returns messages and free
 * names but no file. Only a set without problems reaches group_file and gets a download name.
 * Names are compared as the calculator's codes and turned into text for the messages.
 */
#include "group_page.h"

#include <algorithm>
#include <vector>

#include "ti89/charset.h"
#include "ti89/file_reader.h"
#include "ti89/group_file.h"
#include "ti89/names.h"

namespace wexal::web {

namespace {

namespace ti89 = wexal::ti89;

std::string text_of(const ti89::NameField& field) {
  return ti89::decode_codes(ti89::name_in(field));
}

// The calculator keeps names in lower case: NOTES and notes are one.
bool same_name(const ti89::NameField& a, const ti89::NameField& b) {
  return wexal::same_name(ti89::name_in(a), ti89::name_in(b));
}

// A file name as any system takes it: what Windows refuses in one, and
// control characters, become _.
std::string file_name_of(std::string_view typed) {
  std::string name;
  for (const char c : typed) {
    // The cast matters where char is signed: the bytes of a UTF-8 é would be negative, so below
    // 0x20, and be replaced.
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
    // An unusable note adds a problem and the rest are still read, so that all such notes are
    // named at once. One left out shifts the later indexes, so variables[i] belongs to notes[i]
    // only while problems is empty.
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
  // all_of is true for no variables without calling the lambda, so front() is not reached on an
  // empty vector.
  const bool one_folder = std::all_of(variables.begin(), variables.end(), [&](const auto& v) {
    return v.folder == variables.front().folder;
  });
  const std::string folder = variables.empty() ? "" : text_of(variables.front().folder);
  return one_folder && !folder.empty() ? folder : "notes";
}

// `variable`'s name with the next number from 2, cut to stay within 8
// codes, that no variable in its folder has, nor any name in `given`.
std::string free_name(const ti89::Variable& variable, const std::vector<ti89::Variable>& variables,
                      std::vector<ti89::NameField>& given) {
  const std::string_view name = ti89::name_in(variable.name);
  for (std::size_t n = 2;; ++n) {
    const std::string number = std::to_string(n);
    // The cut makes room for the digits: chapter1 with 2 keeps 7 codes and gives chapter2, with 10
    // it keeps 6 and gives chapte10.
    const ti89::NameField field = ti89::make_name_field(
        std::string(name.substr(0, ti89::name_field_size - number.size())) + number);
    const bool taken = std::any_of(variables.begin(), variables.end(),
                                   [&](const ti89::Variable& other) {
                                     return same_name(other.folder, variable.folder) &&
                                            same_name(other.name, field);
                                   }) ||
                       std::any_of(given.begin(), given.end(), [&](const ti89::NameField& other) {
                         return same_name(other, field);
                       });
    if (!taken) {
      // Kept for the notes after this one, which could otherwise be offered the same name. Folders
      // play no part in given.
      given.push_back(field);
      return text_of(field);
    }
  }
}

}  // namespace

GroupResult group_page(std::span<const GroupNote> notes, ti89::Model model, std::string_view name) {
  GroupResult result;
  const std::vector<ti89::Variable> variables = variables_of(notes, result.problems);
  if (!result.problems.empty()) {
    return result;
  }
  // Each note's: the labels of those it clashes with.
  std::vector<std::vector<std::string_view>> others(variables.size());
  // j starts after i, so each pair is reported once, while others is filled on both sides for each
  // note's own line.
  for (std::size_t i = 0; i < variables.size(); ++i) {
    for (std::size_t j = i + 1; j < variables.size(); ++j) {
      if (same_name(variables[i].folder, variables[j].folder) &&
          same_name(variables[i].name, variables[j].name)) {
        result.problems.push_back(std::string(notes[i].label) + " and " +
                                  std::string(notes[j].label) + " would both be " +
                                  text_of(variables[j].folder) + "\\" + text_of(variables[j].name) +
                                  " on the calculator: give one another name");
        others[i].push_back(notes[j].label);
        others[j].push_back(notes[i].label);
      }
    }
  }
  // Sized before the loop, so notes without a clash keep empty strings and the indexes match those
  // of notes.
  result.clashes.resize(variables.size());
  result.free_names.resize(variables.size());
  std::vector<ti89::NameField> given;
  for (std::size_t i = 0; i < variables.size(); ++i) {
    if (others[i].empty()) {
      continue;
    }
    result.free_names[i] = free_name(variables[i], variables, given);
    std::string& said = result.clashes[i];
    // Joins the labels as "a", "a and b" or "a, b and c".
    for (std::size_t k = 0; k < others[i].size(); ++k) {
      said += (k == 0                      ? ""
               : k + 1 == others[i].size() ? " and "
                                           : ", ") +
              std::string(others[i][k]);
    }
    said += (others[i].size() == 1 ? " would be " : " would all be ") +
            text_of(variables[i].folder) + "\\" + text_of(variables[i].name) +
            " on the calculator too: rename this note, to " + result.free_names[i] + " for example";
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
