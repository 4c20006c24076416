#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ti89/models.h"
#include "ti89/text_variable_file.h"

namespace wexal::ti89 {

// A variable read from a file; its data points into the file's bytes.
struct ReadVariable {
  Variable variable;
  bool checksum_ok = true;
};

// What a calculator file of the family holds.
struct CalculatorFile {
  Model model = Model::ti89;
  NameField folder{};                   // the header's
  bool group = false;                   // several variables, or folder entries
  std::vector<ReadVariable> variables;  // in the file's order, each with its folder
  // Why the file cannot be read, from "it"; "" when it can. A wrong
  // checksum is not one: it is told by each variable.
  std::string problem;
};

// Reads a single-variable or a group file of the TI-89 family, found by
// its signature (the file's name tells a Voyage 200's from a TI-92 Plus's);
// nothing when `bytes` does not start with one. Checks that the file's
// length is what its header gives, that the header ends with its mark,
// and that each variable's data lies within the file.
std::optional<CalculatorFile> read_calculator_file(std::string_view bytes,
                                                   std::string_view file_name);

// A text variable's data: its cursor word and its body, ending with the
// end byte and the text tag.
struct TextData {
  std::uint16_t cursor = new_cursor;
  std::string_view body;
  std::string problem;  // from "it"; "" when the data is a sound text
};
TextData read_text_data(std::string_view data);

}  // namespace wexal::ti89
