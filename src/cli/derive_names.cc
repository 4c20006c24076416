/*
 * Builds the output path from views into the input path, copying them into the result.
 */
#include "derive_names.h"

namespace wexal {

DerivedNames derive_names(std::string_view input_path, std::string_view folder_name,
                          CharacterSize size) {
  const std::string_view directory = input_path.substr(0, file_name_start(input_path, size));
  // The extension goes before the cut: "archive.tar.gz" gives "archive.tar", then "archive.";
  // cutting first would lose that dot.
  const std::string_view variable_name = cut_name(base_name(input_path, size), size);

  std::string output_path(directory);
  output_path.append(folder_name).append(".").append(variable_name).append(".89t");
  return {std::string(directory), std::move(output_path), std::string(variable_name)};
}

}  // namespace wexal
