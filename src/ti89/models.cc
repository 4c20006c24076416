/*
 * Answers questions about calculator models and variable types from small constant tables,
 * searched from the top or, for a known model, indexed directly. A file is identified by its
 * signature, and its name matters only for the signature that two models share. Callers can look
 * up a signature that matches no model here among the other calculator families.
 */
#include "ti89/models.h"

#include <algorithm>
#include <utility>

namespace wexal::ti89 {

// Rows must keep the order of Model's enumerators, as model_info uses the enumerator's value as
// the index.
const std::array<ModelInfo, 4> models = {{
    {Model::ti89, "ti89", "TI-89", "**TI89**", ".89t", ".89g", "TI-89 or TI-89 Titanium"},
    {Model::ti92p, "ti92p", "TI-92 Plus", "**TI92P*", ".9xt", ".9xg", "TI-92 Plus"},
    {Model::v200, "v200", "Voyage 200", "**TI92P*", ".v2t", ".v2g", "Voyage 200"},
    {Model::ti92, "ti92", "TI-92", "**TI92**", ".92t", ".92g", "TI-92"},
}};

const ModelInfo& model_info(Model model) { return models.at(static_cast<std::size_t>(model)); }

std::optional<Model> model_of_file(std::string_view signature, std::string_view file_name) {
  // Only the file name's letters are lowered, so the table's extensions must be lower case:
  // "A.V2T" matches ".v2t".
  const auto ends_with = [&](std::string_view extension) {
    return file_name.size() >= extension.size() &&
           std::equal(extension.begin(), extension.end(),
                      file_name.end() - static_cast<std::ptrdiff_t>(extension.size()),
                      [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b + 32 : b); });
  };
  // The TI-92 Plus's signature under the TI-89's extension is a TI-89
  // file, as link software takes it: old programs wrote TI-89 files so.
  for (const Model named : {Model::v200, Model::ti89}) {
    const ModelInfo& info = model_info(named);
    if (signature == model_info(Model::ti92p).signature &&
        (ends_with(info.text_extension) || ends_with(info.group_extension))) {
      return named;
    }
  }
  // The first row with the signature wins: "**TI92P*" with "a.9xt", or with an unknown extension,
  // gives the TI-92 Plus because its row precedes the Voyage 200's.
  for (const ModelInfo& info : models) {
    if (signature == info.signature) {
      return info.model;
    }
  }
  return std::nullopt;
}

std::string_view other_calculator(std::string_view signature) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> others = {{
      {"**TI73**", "TI-73"},
      {"**TI82**", "TI-82"},
      {"**TI83**", "TI-83"},
      {"**TI83F*", "TI-83 Plus or TI-84 Plus"},
      {"**TI85**", "TI-85"},
      {"**TI86**", "TI-86"},
  }};
  // The whole view is compared, so `signature` must be exactly the eight bytes; a longer piece of
  // the file matches nothing.
  for (const auto& [start, name] : others) {
    if (signature == start) {
      return name;
    }
  }
  return "";
}

std::string_view type_name(std::uint8_t type) {
  static constexpr std::array<std::pair<std::uint8_t, std::string_view>, 15> names = {{
      {0x00, "an expression"},
      {0x04, "a list"},
      {0x06, "a matrix"},
      {0x0A, "a data variable"},
      {0x0B, "a text"},
      {0x0C, "a string"},
      {0x0D, "a graph database"},
      {0x0E, "a figure"},
      {0x10, "a picture"},
      {0x12, "a program"},
      {0x13, "a function"},
      {0x14, "a macro"},
      {backup_type, "a backup"},
      {0x1F, "a folder"},
      {0x21, "an assembly program"},
  }};
  for (const auto& [code, name] : names) {
    if (code == type) {
      return name;
    }
  }
  return "a variable of an unknown kind";
}

}  // namespace wexal::ti89
