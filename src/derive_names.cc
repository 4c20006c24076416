#include "derive_names.h"

#include "ti89/text_variable_file.h"

namespace wexal {

namespace {

constexpr std::string_view extension = ".89t";

// Where the file name starts: after the last separator of any kind. npos + 1
// wraps to 0: no separator leaves an empty directory part.
std::size_t file_name_start(std::string_view path) {
  return path.find_last_of(path_separators) + 1;
}

}  // namespace

std::string_view base_name(std::string_view input_path) {
  const std::string_view file_name = input_path.substr(file_name_start(input_path));
  return file_name.substr(0, file_name.rfind('.'));
}

DerivedNames derive_names(std::string_view input_path, std::string_view folder_name) {
  const std::string_view directory = input_path.substr(0, file_name_start(input_path));
  const std::string_view variable_name = base_name(input_path).substr(0, ti89::name_field_size);

  std::string output_path(directory);
  output_path.append(folder_name).append(".").append(variable_name).append(extension);
  return {std::string(directory), std::move(output_path), std::string(variable_name)};
}

}  // namespace wexal
