#pragma once

#include <span>
#include <string>

#include "ti89/models.h"
#include "ti89/text_variable_file.h"

namespace wexal::ti89 {

// One file holding many variables, as the link software sends them in one
// go: the variables grouped by folder, the folders in the order they first
// appear, each opened by a folder entry that counts its variables (the
// link software refuses a group without them).
//
// Offset            Field
// 0x00              header: signature, folder of the first variable,
//                   comment, entry count (variables and folders)
// 0x3C              the entries, 16 bytes each: for a folder, the offset of
//                   its first variable's data, its name, 0x1F, 0, its count
// 0x3C + 16 e       file size, then the mark A5 5A
// 0x42 + 16 e       each variable: lead 00 00 00 00, data, checksum
std::string group_file(Model model, std::span<const Variable> variables);

}  // namespace wexal::ti89
