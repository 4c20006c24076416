#pragma once

#include <string>
#include <string_view>

#include "ti89/names.h"

namespace wexal {

struct DerivedNames {
  std::string directory;  // the input's and the output's, "" for the current one
  std::string output_path;
  std::string variable_name;
};

// The output file goes beside the input, named after the folder and the
// variable: "<directory part><folder>.<variable>.89t". The variable is the
// input's file name without its last extension, cut to 8 bytes. `size`
// walks the path's characters.
DerivedNames derive_names(std::string_view input_path, std::string_view folder_name,
                          CharacterSize size);

}  // namespace wexal
