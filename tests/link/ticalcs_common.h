#pragma once

// What the programs that run libticalcs2 against the stand-in libusb share:
// its headers, its pauses taken off the clock, and the model by name.

// The library's headers are C99 and use `restrict`, which C++ spells
// otherwise.
#define restrict __restrict__
#include <tilp2/ticables.h>
#include <tilp2/ticalcs.h>
#include <tilp2/tifiles.h>
#undef restrict

#include <string_view>

// The calculator model by the name the programs take: ti89, ti89t, ti92p,
// v200, ti92.
CalcModel model_named(std::string_view name);

// What went wrong, on stdout; the exit status.
int said(const char* what, int error);

// The link as link software opens it, and the calculator asked whether it
// is ready; 0, or the exit status when that failed (said on stdout).
struct Link {
  CalcModel model = CALC_NONE;
  CableHandle* cable = nullptr;
  CalcHandle* calc = nullptr;
};

int open_link(const char* device, const char* model_name, Link& link);
void close_link(Link& link);
