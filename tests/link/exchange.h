#pragma once

// Moving bytes between the sender and the fake calculator, as the page does
// between the sender and navigator.usb; and libticalcs2 sending the same
// variables to the same fake, standing in for libusb (see
// with_fake_usb.sh), as the reference.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fake_calculator.h"
#include "ti89/link/link.h"

namespace wexal::ti89::link {

struct Exchange {
  Step last;
  std::vector<Step> steps;
  // What the sender did, in order: "OUT hex" for each OUT transfer, "PAUSE
  // ms" for each pause; and all of the exchange, each at its time: those,
  // "IN hex" for each IN transfer, and "TIMED OUT".
  std::vector<std::string> events;
  std::vector<std::string> log;
  std::uint64_t took_ms = 0;  // on the exchange's clock
  // Receiving: what was listed, and the variables received.
  std::vector<Listed> listing;
  std::vector<Outgoing> variables;
  // The model it ended with, and what the page says when all went.
  Model model = Model::ti89;
  std::string said;
};

// The exchange keeps its own clock: a pause moves it, a wait moves it to
// the fake's next answer, or by the whole wait when none comes in time.
Exchange drive(test::FakeCalculator& fake, Device device, Model model,
               std::vector<Outgoing> variables);
Exchange drive(test::FakeCalculator& fake, Sending sending);

test::FakeCalculator fake_for(Device device, test::Calculator calculator = test::Calculator::ti89,
                              test::Misbehaviour misbehaviour = test::Misbehaviour::none);

test::Calculator calculator_of(Model model);

struct Reference {
  std::vector<std::string> out;     // each OUT transfer, as hex
  std::vector<std::string> events;  // as Exchange::events
  std::vector<std::string> stored;  // "folder\name TYPE hex"
  std::string said;
  std::string problem;   // what the fake found wrong in what it was sent
  std::string errors;    // the last of what the run wrote to stderr, to show why it failed
  bool skipped = false;  // with_fake_usb.sh can make no namespace here: errors says why
};

// libticalcs2 lists, then sends `variables`, each from a file of its own
// in `folder`, in one connection; to a calculator in use (test::in_use)
// when `in_use`.
Reference ticalcs_sends(Device device, Model model, const std::vector<Outgoing>& variables,
                        const std::filesystem::path& folder, bool in_use = false);

// libticalcs2 lists what a calculator in use holds (test::in_use), through
// `device` from `calculator` ("ti89", "ti92p", "v200", "ti92"), and
// receives the variables named ("folder\\name"); its output is in `said`.
Reference ticalcs_receives(Device device, std::string_view calculator,
                           const std::vector<std::string>& names,
                           const std::filesystem::path& folder);

std::vector<std::string> stored_of(const test::FakeCalculator& fake);
// What it was sent, as it stored each, in the order it came.
std::vector<std::string> taken_of(const test::FakeCalculator& fake);

// The OUT transfers of an exchange, as hex; through the cable, one byte
// stream of them.
std::vector<std::string> out_of(const Exchange& run);
std::string stream_of(const std::vector<std::string>& transfers);

}  // namespace wexal::ti89::link
