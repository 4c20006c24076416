#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace wexal::ti89 {

// The calculators that share the TI-89's files and character set: their
// files differ only in the signature and the name's extension.
enum class Model : std::uint8_t { ti89, ti92p, v200, ti92 };

struct ModelInfo {
  Model model;
  std::string_view value;      // as the page names it: "ti89"
  std::string_view name;       // "TI-89"
  std::string_view signature;  // the file's first 8 bytes
  std::string_view text_extension;
  std::string_view group_extension;
  std::string_view menu_name;  // as the page's menu offers it
};

// NOLINTNEXTLINE(bugprone-dynamic-static-initializers): a declaration; the .cc initialises it
extern const std::array<ModelInfo, 4> models;

const ModelInfo& model_info(Model model);

// The model whose files start with `signature`, the TI-92 Plus and the
// Voyage 200 told apart by the file name's extension, as their files are
// the same bytes (that signature under the TI-89's extension is a TI-89
// file); nothing for another signature.
std::optional<Model> model_of_file(std::string_view signature, std::string_view file_name);

// The calculator of another family whose files start with `signature`
// ("TI-83 Plus or TI-84 Plus"), or "" when it is none that is known.
std::string_view other_calculator(std::string_view signature);

// A variable of type 0x1F is a folder: the group file's entry that the
// variables after it are in.
inline constexpr std::uint8_t folder_type = 0x1F;
inline constexpr std::uint8_t text_type = 0x0B;
// A whole calculator's memory, as link software saves it to restore later.
inline constexpr std::uint8_t backup_type = 0x1D;

// What kind of variable a type byte is: "a program", "a picture".
std::string_view type_name(std::uint8_t type);

}  // namespace wexal::ti89
