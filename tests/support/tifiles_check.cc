// libtifiles2 for tests that are not written in C++ (the web page's).
//
//   wexal_tifiles_check FILE
// reads a file and prints what it found, one field a line: the model, the
// number of entries, whether every checksum is right, the first entry's
// folder, name, type and data in hex, then every entry:
//   model <m>  entries <n>  checksum <ok|bad>
//   folder <f>  name <n>  type <t>  data <hex>
//   entry <folder> <name> <type> <attribute> <hex>
// Exits 1 when libtifiles2 does not take the file.
//
//   wexal_tifiles_check --write MODEL FILE
// writes the variables given on standard input, "folder name type hex" a
// line, as libtifiles2 writes them for MODEL (ti89, ti92p, v200, ti92).
//
//   wexal_tifiles_check --write-backup MODEL FILE
// writes a backup of MODEL holding the bytes given on standard input.

#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "tifiles_reader.h"

namespace {

std::string hex(const std::string& bytes) {
  std::string text;
  for (const char byte : bytes) {
    constexpr std::string_view digits = "0123456789abcdef";
    text += digits.at(static_cast<unsigned char>(byte) >> 4U);
    text += digits.at(static_cast<unsigned char>(byte) & 0xFU);
  }
  return text;
}

std::string unhex(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

int read(const std::string& path) {
  const std::optional<wexal::test::TifilesView> view = wexal::test::read_with_tifiles(path);
  if (!view) {
    return 1;
  }
  std::cout << "model " << view->model << "\nentries " << view->entries.size() << "\nchecksum "
            << (view->checksum == view->stored_checksum ? "ok" : "bad") << "\nfolder "
            << view->folder << "\nname " << view->name << "\ntype " << view->type << "\ndata "
            << hex(view->data) << "\n";
  for (const wexal::test::TifilesEntry& entry : view->entries) {
    std::cout << "entry " << entry.folder << " " << entry.name << " " << entry.type << " "
              << entry.attribute << " " << hex(entry.data) << "\n";
  }
  return 0;
}

int write(const std::string& model, const std::string& path) {
  std::vector<wexal::test::TifilesEntry> entries;
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream fields(line);
    wexal::test::TifilesEntry entry;
    std::string data;
    fields >> entry.folder >> entry.name >> entry.type >> data;
    entry.data = unhex(data);
    entries.push_back(entry);
  }
  return wexal::test::write_with_tifiles(path, model, entries) ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::span<char*> args(argv, static_cast<std::size_t>(argc));
  if (args.size() == 2) {
    return read(args[1]);
  }
  if (args.size() == 4 && std::string(args[1]) == "--write") {
    return write(args[2], args[3]);
  }
  if (args.size() == 4 && std::string(args[1]) == "--write-backup") {
    const std::string data{std::istreambuf_iterator<char>(std::cin), {}};
    return wexal::test::write_backup_with_tifiles(args[3], args[2], data) ? 0 : 1;
  }
  return 2;
}
