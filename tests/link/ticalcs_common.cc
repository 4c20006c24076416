/*
 * Sets up and takes down the calculator link for the programs that include the header. open_link
 * starts the three libraries, chooses cable and model from its two strings and fills the caller's
 * Link, which close_link later dismantles. Failures pass through said, whose result becomes the
 * exit status.
 */
#include "ticalcs_common.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <iostream>

// The library's pauses take no time against the fake: it is told of each
// (see fake_libusb.cc), and its clock moves instead.
extern "C" int usleep(useconds_t microseconds) {
  using Pause = void (*)(unsigned);
  // NOLINTNEXTLINE(*-reinterpret-cast): dlsym gives a function as a pointer
  const auto pause = reinterpret_cast<Pause>(dlsym(RTLD_DEFAULT, "wexal_fake_pause"));
  // Null when nothing loaded exports the hook; the call then returns at once without sleeping.
  if (pause != nullptr) {
    pause(microseconds);
  }
  return 0;
}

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
  // "ti89" and every unrecognised name end here, so a misspelt model is not reported.
  return CALC_TI89;
}

// Returns 1 whatever the error number, so callers can return it directly.
int said(const char* what, int error) {
  char* message = nullptr;
  ticalcs_error_get(error, &message);
  std::cout << what << ": " << error << " " << (message != nullptr ? message : "") << "\n";
  ticalcs_error_free(message);
  return 1;
}

int open_link(const char* device, const char* model_name, Link& link) {
  ticables_library_init();
  tifiles_library_init();
  ticalcs_library_init();
  const bool titanium_port = std::strcmp(device, "e004") == 0;
  const CableModel cable_model = titanium_port ? CABLE_USB : CABLE_SLV;
  link.model = model_named(model_name);
  // Remapped before the calculator handle is made, because that handle is created for link.model.
  if (titanium_port) {
    link.model = ticalcs_remap_model_to_usb(cable_model, link.model);
  }
  link.cable = ticables_handle_new(cable_model, PORT_1);
  ticables_options_set_timeout(link.cable, 5);  // tenths of a second
  link.calc = ticalcs_handle_new(link.model);
  if (link.cable == nullptr || link.calc == nullptr) {
    std::cout << "no handle\n";
    return 1;
  }
  if (const int error = ticalcs_cable_attach(link.calc, link.cable); error != 0) {
    return said("attach", error);
  }
  if (const int error = ticalcs_calc_isready(link.calc); error != 0) {
    return said("isready", error);
  }
  return 0;
}

void close_link(Link& link) {
  ticalcs_cable_detach(link.calc);
  ticalcs_handle_del(link.calc);
  ticables_handle_del(link.cable);
}
