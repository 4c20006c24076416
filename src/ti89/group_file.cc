/*
 * Builds a group file in two passes over the same folder lists: the first writes the entries with
 * offsets worked out ahead, the second writes the data those offsets point to. Both passes must
 * keep the same order, or entries would lead to the wrong data. The lists hold pointers into the
 * caller's variables, which are not copied.
 */
#include "ti89/group_file.h"

#include <algorithm>
#include <vector>

#include "ti89/byte_order.h"

namespace wexal::ti89 {

namespace {

// The variables of each folder, the folders in order of first appearance.
std::vector<std::vector<const Variable*>> by_folder(std::span<const Variable> variables) {
  std::vector<std::vector<const Variable*>> folders;
  for (const Variable& variable : variables) {
    // A folder's list is created with its first variable in it, so front() always exists.
    auto same = [&](const auto& folder) { return folder.front()->folder == variable.folder; };
    if (auto found = std::find_if(folders.begin(), folders.end(), same); found != folders.end()) {
      found->push_back(&variable);
    } else {
      folders.push_back({&variable});
    }
  }
  return folders;
}

}  // namespace

std::string group_file(Model model, std::span<const Variable> variables) {
  const std::vector<std::vector<const Variable*>> folders = by_folder(variables);
  const std::size_t entries = folders.size() + variables.size();
  auto offset = static_cast<std::uint32_t>(data_start(entries));
  std::uint32_t file_size = offset;
  for (const Variable& variable : variables) {
    file_size += static_cast<std::uint32_t>(variable.data.size() + variable_frame_size);
  }

  std::string file;
  file.reserve(file_size);
  put_file_start(file, model, variables.empty() ? NameField{} : variables.front().folder,
                 static_cast<std::uint16_t>(entries));
  for (const std::vector<const Variable*>& folder : folders) {
    // Written before the offset moves on, so a folder shares its first variable's offset. With
    // five entries both get 0x42 + 5 * 16 = 0x92; 12 bytes of data and 6 of frame put the next
    // variable at 0xA4.
    put_entry(file, offset, folder.front()->folder, folder_type, 0,
              static_cast<std::uint16_t>(folder.size()));
    for (const Variable* variable : folder) {
      put_entry(file, offset, variable->name, variable->type, variable->attribute, 0);
      offset += static_cast<std::uint32_t>(variable->data.size() + variable_frame_size);
    }
  }
  put_long_le(file, file_size);
  put_word_be(file, 0xA55A);
  for (const std::vector<const Variable*>& folder : folders) {
    for (const Variable* variable : folder) {
      put_variable_data(file, variable->data);
    }
  }
  return file;
}

}  // namespace wexal::ti89
