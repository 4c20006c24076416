// Lists a calculator's folders and variables and receives some of them as
// link software does it, with libticalcs2: ticalcs_calc_isready,
// ticalcs_calc_get_dirlist, then ticalcs_calc_recv_var for each variable
// named. The reference for the page's listing and receiving; run against
// the stand-in libusb.
//
//   ticalcs_receive e004|e001 ti89|ti89t|ti92p|v200|ti92 [FOLDER\NAME...]
//
// Prints "FOLDER name" for each folder and "VARIABLE folder\name TYPE SIZE
// ATTRIBUTE" for each variable, in the listing's order, then "GOT
// folder\name TYPE hex" for each variable received. Exit 0 when
// libticalcs2 says all went well; else it prints why.

#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "ticalcs_common.h"

namespace {

std::string hex(const std::uint8_t* bytes, std::size_t size) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += i == 0 ? "" : " ";
    text += digits[bytes[i] >> 4U];
    text += digits[bytes[i] & 0xFU];
  }
  return text;
}

std::string two_digits(unsigned value) {
  const auto byte = static_cast<std::uint8_t>(value);
  return hex(&byte, 1);
}

std::string full_name(const VarEntry& entry) {
  return std::string(&entry.folder[0]) + "\\" + &entry.name[0];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: ticalcs_receive e004|e001 MODEL [FOLDER\\NAME...]\n";
    return 2;
  }
  Link link;
  if (const int failed = open_link(argv[1], argv[2], link); failed != 0) {
    return failed;
  }
  GNode* vars = nullptr;
  GNode* apps = nullptr;
  if (const int error = ticalcs_calc_get_dirlist(link.calc, &vars, &apps); error != 0) {
    return said("dirlist", error);
  }
  std::vector<VarEntry*> listed;
  for (unsigned i = 0; i < g_node_n_children(vars); ++i) {
    GNode* folder = g_node_nth_child(vars, i);
    std::cout << "FOLDER " << &static_cast<VarEntry*>(folder->data)->name[0] << "\n";
    for (unsigned j = 0; j < g_node_n_children(folder); ++j) {
      auto* entry = static_cast<VarEntry*>(g_node_nth_child(folder, j)->data);
      listed.push_back(entry);
      std::cout << "VARIABLE " << full_name(*entry) << " " << two_digits(entry->type) << " "
                << entry->size << " " << static_cast<unsigned>(entry->attr) << "\n";
    }
  }
  for (int arg = 3; arg < argc; ++arg) {
    VarEntry* wanted = nullptr;
    for (VarEntry* entry : listed) {
      if (full_name(*entry) == argv[arg]) {
        wanted = entry;
      }
    }
    if (wanted == nullptr) {
      std::cout << "not listed: " << argv[arg] << "\n";
      return 1;
    }
    FileContent* content = tifiles_content_create_regular(link.model);
    if (const int error = ticalcs_calc_recv_var(link.calc, MODE_NORMAL, content, wanted);
        error != 0) {
      return said("recv", error);
    }
    const VarEntry* got = content->entries[content->num_entries - 1];
    std::cout << "GOT " << full_name(*wanted) << " " << two_digits(got->type) << " "
              << hex(got->data, got->size) << "\n";
    tifiles_content_delete_regular(content);
  }
  ticalcs_dirlist_destroy(&vars);
  ticalcs_dirlist_destroy(&apps);
  close_link(link);
  std::cout << "received\n";
  return 0;
}
