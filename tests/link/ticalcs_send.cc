// Sends a calculator file as link software does it, with libticalcs2:
// ticalcs_calc_isready, ticalcs_calc_get_dirlist (the page looks there for
// variables of the same names first), then ticalcs_calc_send_var2 for the
// file. The reference for the page's sending; run against the stand-in
// libusb.
//
//   ticalcs_send e004|e001 ti89|ti89t|ti92p|v200|ti92 FILE...
//
// Each file is sent with a ticalcs_calc_send_var2 of its own, in one
// connection. A FILE of "-" stands for the files named on standard input,
// one a line: more than a command line holds.
//
// Exit 0 when libticalcs2 says the variables were sent; else it prints why.

#include <iostream>
#include <string>
#include <vector>

#include "ticalcs_common.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: ticalcs_send e004|e001 MODEL FILE...\n";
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
  ticalcs_dirlist_destroy(&vars);
  ticalcs_dirlist_destroy(&apps);
  std::vector<std::string> files(argv + 3, argv + argc);
  if (files == std::vector<std::string>{"-"}) {
    files.clear();
    for (std::string line; std::getline(std::cin, line);) {
      files.push_back(line);
    }
  }
  for (const std::string& file : files) {
    if (const int error = ticalcs_calc_send_var2(link.calc, MODE_NORMAL, file.c_str());
        error != 0) {
      return said("send", error);
    }
  }
  close_link(link);
  std::cout << "sent\n";
  return 0;
}
