// Sends a calculator file as link software does it, with libticalcs2:
// ticalcs_calc_isready, then ticalcs_calc_send_var2 for the file. The
// reference for the page's sending; run against the stand-in libusb.
//
//   ticalcs_send e004|e001 ti89|ti89t|ti92p|v200|ti92 FILE...
//
// Each file is sent with a ticalcs_calc_send_var2 of its own, in one
// connection. A FILE of "-" stands for the files named on standard input,
// one a line: more than a command line holds.
//
// Exit 0 when libticalcs2 says the variables were sent; else it prints why.

// The library's headers are C99 and use `restrict`, which C++ spells
// otherwise.
#define restrict __restrict__
#include <tilp2/ticables.h>
#include <tilp2/ticalcs.h>
#include <tilp2/tifiles.h>
#undef restrict

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

// The library's pauses take no time against the fake: it is told of each
// (see fake_libusb.cc), and its clock moves instead.
extern "C" int usleep(useconds_t microseconds) {
  using Pause = void (*)(unsigned);
  // NOLINTNEXTLINE(*-reinterpret-cast): dlsym gives a function as a pointer
  const auto pause = reinterpret_cast<Pause>(dlsym(RTLD_DEFAULT, "wexal_fake_pause"));
  if (pause != nullptr) {
    pause(microseconds);
  }
  return 0;
}

namespace {

CalcModel model_named(std::string_view name) {
  if (name == "ti89t") {
    return CALC_TI89T;
  }
  if (name == "ti92p") {
    return CALC_TI92P;
  }
  if (name == "v200") {
    return CALC_V200;
  }
  if (name == "ti92") {
    return CALC_TI92;
  }
  return CALC_TI89;
}

int said(const char* what, int error) {
  char* message = nullptr;
  ticalcs_error_get(error, &message);
  std::cout << what << ": " << error << " " << (message != nullptr ? message : "") << "\n";
  ticalcs_error_free(message);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: ticalcs_send e004|e001 MODEL FILE...\n";
    return 2;
  }
  ticables_library_init();
  tifiles_library_init();
  ticalcs_library_init();
  const bool titanium_port = std::strcmp(argv[1], "e004") == 0;
  const CableModel cable_model = titanium_port ? CABLE_USB : CABLE_SLV;
  CalcModel model = model_named(argv[2]);
  if (titanium_port) {
    model = ticalcs_remap_model_to_usb(cable_model, model);
  }
  CableHandle* cable = ticables_handle_new(cable_model, PORT_1);
  ticables_options_set_timeout(cable, 5);  // tenths of a second
  CalcHandle* calc = ticalcs_handle_new(model);
  if (cable == nullptr || calc == nullptr) {
    std::cout << "no handle\n";
    return 1;
  }
  if (const int error = ticalcs_cable_attach(calc, cable); error != 0) {
    return said("attach", error);
  }
  if (const int error = ticalcs_calc_isready(calc); error != 0) {
    return said("isready", error);
  }
  std::vector<std::string> files(argv + 3, argv + argc);
  if (files == std::vector<std::string>{"-"}) {
    files.clear();
    for (std::string line; std::getline(std::cin, line);) {
      files.push_back(line);
    }
  }
  for (const std::string& file : files) {
    if (const int error = ticalcs_calc_send_var2(calc, MODE_NORMAL, file.c_str()); error != 0) {
      return said("send", error);
    }
  }
  ticalcs_cable_detach(calc);
  ticalcs_handle_del(calc);
  ticables_handle_del(cable);
  std::cout << "sent\n";
  return 0;
}
