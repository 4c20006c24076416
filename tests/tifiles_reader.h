#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace wexal::test {

// What libtifiles2, an independent implementation of the TI file formats,
// reads from a single-variable file.
struct TifilesView {
  bool is_ti89 = false;
  std::string comment;
  unsigned entry_count = 0;
  std::string folder;
  std::string name;
  unsigned type = 0;
  std::string data;                   // the variable from its size field to its last byte
  std::uint16_t checksum = 0;         // as libtifiles2 computes it
  std::uint16_t stored_checksum = 0;  // as the file holds it
};

// nullopt when the library does not take the file as a TI-89 variable file.
std::optional<TifilesView> read_with_tifiles(const std::string& path);

}  // namespace wexal::test
