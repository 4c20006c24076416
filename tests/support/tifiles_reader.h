#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wexal::test {

// A variable as libtifiles2, an independent implementation of the TI file
// formats, reads or writes it.
struct TifilesEntry {
  std::string folder;
  std::string name;
  unsigned type = 0;
  unsigned attribute = 0;
  std::string data;  // the variable from its size field to its last byte
};

// What libtifiles2 reads from a single-variable or group file.
struct TifilesView {
  std::string model;  // "ti89", "ti92p", "v200", "ti92", or another's number
  bool is_ti89 = false;
  std::string comment;
  unsigned entry_count = 0;
  // The first entry's.
  std::string folder;
  std::string name;
  unsigned type = 0;
  std::string data;
  std::vector<TifilesEntry> entries;
  std::uint16_t checksum = 0;         // as libtifiles2 computes it
  std::uint16_t stored_checksum = 0;  // as the file holds it
};

// nullopt when the library does not take the file as a variable file.
std::optional<TifilesView> read_with_tifiles(const std::string& path);

// Writes `entries` as libtifiles2 does for `model` ("ti89", ...): one
// variable in a single-variable file, more in a group. False on failure.
bool write_with_tifiles(const std::string& path, const std::string& model,
                        const std::vector<TifilesEntry>& entries);

// Writes a backup of `model` holding `data`, as libtifiles2 writes one.
bool write_backup_with_tifiles(const std::string& path, const std::string& model,
                               const std::string& data);

}  // namespace wexal::test
