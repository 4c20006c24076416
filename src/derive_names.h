#pragma once

#include <string>
#include <string_view>

namespace wexal {

// Backslash, slash and colon all end a path's directory part, on every
// platform, so Windows-style paths give the same names everywhere.
inline constexpr std::string_view path_separators = "\\/:";

struct DerivedNames {
  std::string directory;  // the input's and the output's, "" for the current one
  std::string output_path;
  std::string variable_name;
};

// The input's file name without its directory part and its last extension.
std::string_view base_name(std::string_view input_path);

// The output file goes beside the input, named after the folder and the
// variable: "<directory part><folder>.<variable>.89t". The variable is the
// input's file name without its last extension, cut to 8 bytes.
DerivedNames derive_names(std::string_view input_path, std::string_view folder_name);

}  // namespace wexal
