// The fake calculator's C interface, in WebAssembly, for the stand-in for
// navigator.usb that the page's browser tests install.

#include <cstddef>
#include <string>

#include "fake_calculator.h"

namespace {

wexal::test::FakeCalculator fake;  // NOLINT(*-non-const-global-variables): the one calculator
std::string buffer;                // NOLINT(*-non-const-global-variables): bytes both ways

}  // namespace

extern "C" {

// A fresh calculator: protocol 0 (the titanium port) or 1 (the cable); the
// calculator, the misbehaviour and when it misbehaves as their enums
// number them.
__attribute__((export_name("fake_reset"))) void fake_reset(int protocol, int calculator,
                                                           int misbehaviour, int during) {
  fake = {};
  fake.protocol = static_cast<wexal::test::Protocol>(protocol);
  fake.calculator = static_cast<wexal::test::Calculator>(calculator);
  fake.during = static_cast<wexal::test::Moment>(during);
  fake.latency_ms = 0;  // the page's stand-in for navigator.usb keeps the time
  misbehave(fake, static_cast<wexal::test::Misbehaviour>(misbehaviour));
}

// It holds what a calculator in use holds, to list and send back.
__attribute__((export_name("fake_hold_in_use"))) void fake_hold_in_use() {
  fake.stored = wexal::test::in_use();
}

// How many times in a row it damages each data packet (checksum_error).
__attribute__((export_name("fake_set_errors"))) void fake_set_errors(int errors) {
  fake.errors = errors;
}

// Selecting the configuration again resets the endpoints.
__attribute__((export_name("fake_reset_endpoints"))) void fake_reset_endpoints() {
  reset_endpoints(fake);
}

// Room for bytes to hand over, and where they are.
__attribute__((export_name("fake_room"))) char* fake_room(std::size_t size) {
  buffer.assign(size, '\0');
  return buffer.data();
}
__attribute__((export_name("fake_buffer"))) const char* fake_buffer() { return buffer.data(); }

// The page's clock, in ms, before each transfer.
__attribute__((export_name("fake_set_now"))) void fake_set_now(double ms) {
  fake.now_ms = static_cast<std::uint64_t>(ms);
}

// An OUT transfer of the buffer's bytes.
__attribute__((export_name("fake_out"))) void fake_out() { host_sends(fake, buffer); }

// An IN transfer of at most `size` bytes, into the buffer: gives its size.
__attribute__((export_name("fake_in"))) std::size_t fake_in(std::size_t size) {
  buffer = host_reads(fake, size);
  return buffer.size();
}

__attribute__((export_name("fake_unplugged"))) int fake_unplugged() {
  return fake.unplugged ? 1 : 0;
}

// What it stored, a line each ("folder\\name TYPE hex"), into the buffer;
// and what the computer sent wrong: gives the size.
__attribute__((export_name("fake_report"))) std::size_t fake_report() {
  buffer.clear();
  for (const wexal::test::StoredVariable& variable : fake.stored) {
    buffer += variable.folder + "\\" + variable.name + " " +
              wexal::test::hex(std::string(1, static_cast<char>(variable.type))) + " " +
              wexal::test::hex(variable.data) + "\n";
  }
  if (!fake.problem.empty()) {
    buffer += "PROBLEM " + fake.problem + "\n";
  }
  return buffer.size();
}

}  // extern "C"
