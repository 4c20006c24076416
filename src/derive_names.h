#pragma once

#include <string>
#include <string_view>

namespace wexal {

struct DerivedNames {
  std::string output_path;
  std::string variable_name;
};

// The output file goes beside the input, named after the folder and the
// variable: "<directory part><folder>.<variable>.89t". The variable is the
// input's file name without its last extension, cut to 8 bytes.
// Backslash, slash and colon all end the directory part, on every platform,
// so Windows-style paths give the same names everywhere.
DerivedNames derive_names(std::string_view input_path, std::string_view folder_name);

}  // namespace wexal
