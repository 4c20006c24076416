// The sender against the fake calculator: what it sends equals what
// libticalcs2 sends for the same variables (run against the same fake,
// standing in for libusb), and every way a calculator can fail ends in a
// failure said plainly.

#include "ti89/link/link.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fake_calculator.h"
#include "ti89/text_body.h"
#include "ti89/text_variable_file.h"

namespace wexal::ti89::link {
namespace {

using test::Calculator;
using test::FakeCalculator;
using test::Misbehaviour;
using test::Protocol;

// A text variable of about `size` characters, in lines, as the page writes it.
Outgoing text_variable(std::size_t size, std::string name = "notes") {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += i % 61 == 60 ? '\n' : static_cast<char>('a' + i % 26);
  }
  const std::optional<std::string> body = encode_text_body(text);
  return {"main", std::move(name), text_type, text_data(*body)};
}

struct Exchange {
  Step last;
  std::vector<Step> steps;
};

// Moves the bytes between the sender and the fake, as the page does
// between the sender and navigator.usb.
Exchange drive(FakeCalculator& fake, Device device, Model model, std::vector<Outgoing> variables) {
  Sending sending = start_sending(device, model, std::move(variables));
  Exchange run;
  Step step = first_step(sending);
  for (;;) {
    run.steps.push_back(step);
    for (const std::string& transfer : step.out) {
      test::host_sends(fake, transfer);
    }
    if (step.state != State::running) {
      run.last = step;
      return run;
    }
    if (fake.unplugged) {
      step = disconnected(sending);
      continue;
    }
    const std::string answer = test::host_reads(fake, in_size(device));
    step = answer.empty() ? timed_out(sending) : received(sending, answer);
  }
}

FakeCalculator fake_for(Device device, Calculator calculator = Calculator::ti89,
                        Misbehaviour misbehaviour = Misbehaviour::none) {
  FakeCalculator fake;
  fake.protocol = device == Device::titanium_port ? Protocol::dusb : Protocol::dbus;
  fake.calculator = calculator;
  fake.misbehaviour = misbehaviour;
  return fake;
}

Calculator calculator_of(Model model) {
  return model == Model::ti89   ? Calculator::ti89
         : model == Model::ti92 ? Calculator::ti92
                                : Calculator::ti92p;
}

// libticalcs2, run against the fake standing in for libusb (see
// with_fake_usb.sh): its OUT transfers, and what the fake stored.
struct Reference {
  std::vector<std::string> out;
  std::vector<std::string> stored;  // "folder\name TYPE hex"
  std::string said;
  std::string errors;    // the last of what the run wrote to stderr, to show why it failed
  bool skipped = false;  // with_fake_usb.sh can make no namespace here: errors says why
};

std::string model_argument(Model model) { return std::string(model_info(model).value); }

Reference ticalcs_sends(Device device, Model model, const std::vector<Outgoing>& variables,
                        const std::filesystem::path& folder) {
  std::string files;
  for (const Outgoing& one : variables) {
    Variable variable;
    variable.folder = make_name_field(one.folder);
    variable.name = make_name_field(one.name);
    variable.data = one.data;
    const std::filesystem::path file =
        folder / (one.name + "." + std::string(model_info(model).text_extension));
    std::ofstream(file, std::ios::binary) << variable_file(model, variable);
    files += " '" + file.string() + "'";
  }
  const std::filesystem::path record = folder / "record";
  const std::filesystem::path said = folder / "said";
  const std::filesystem::path errors = folder / "errors";
  const bool titanium = device == Device::titanium_port;
  const std::string calculator = model == Model::ti89   ? "ti89"
                                 : model == Model::ti92 ? "ti92"
                                                        : "ti92p";
  const std::string command = std::string("WEXAL_FAKE_DEVICE=") + (titanium ? "e004" : "e001") +
                              " WEXAL_FAKE_CALCULATOR=" + calculator + " WEXAL_FAKE_RECORD='" +
                              record.string() + "' " + WEXAL_WITH_FAKE_USB + " " +
                              WEXAL_FAKE_LIBUSB_DIR + " " + WEXAL_TICALCS_SEND + " " +
                              (titanium ? "e004 ti89t" : "e001 " + model_argument(model)) + files +
                              " >'" + said.string() + "' 2>'" + errors.string() + "'";
  // NOLINTNEXTLINE(cert-env33-c): the reference is a program, run as the shell runs it
  const int status = std::system(command.c_str());
  Reference reference;
  constexpr int skip_status = 77;
  reference.skipped = WIFEXITED(status) && WEXITSTATUS(status) == skip_status;
  std::stringstream errors_in;
  errors_in << std::ifstream(errors).rdbuf();
  const std::string all_errors = errors_in.str();
  constexpr std::size_t shown = 2000;
  reference.errors = all_errors.substr(all_errors.size() - std::min(all_errors.size(), shown));
  std::ifstream said_in(said);
  for (std::string line; std::getline(said_in, line);) {
    reference.said += line + "\n";
  }
  std::ifstream in(record);
  for (std::string text; std::getline(in, text);) {
    if (text.starts_with("OUT ")) {
      reference.out.push_back(text.substr(4));
    } else if (text.starts_with("STORED ")) {
      reference.stored.push_back(text.substr(7));
    }
  }
  return reference;
}

std::vector<std::string> stored_of(const FakeCalculator& fake) {
  std::vector<std::string> stored;
  for (const test::StoredVariable& variable : fake.stored) {
    stored.push_back(variable.folder + "\\" + variable.name + " " +
                     test::hex(std::string(1, static_cast<char>(variable.type))) + " " +
                     test::hex(variable.data));
  }
  return stored;
}

struct Case {
  const char* name;
  Device device;
  Model model;
  std::vector<std::size_t> sizes;  // of each variable's text, sent in one connection
};

class AgainstTicalcs : public testing::TestWithParam<Case> {};

TEST_P(AgainstTicalcs, SendsWhatLibticalcs2SendsAndTheCalculatorKeepsTheDownloadsData) {
  const Case& one = GetParam();
  std::vector<Outgoing> variables;
  for (std::size_t i = 0; i < one.sizes.size(); ++i) {
    variables.push_back(
        text_variable(one.sizes[i], i == 0 ? "notes" : "notes" + std::to_string(i + 1)));
  }
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("wexal-link-" + std::to_string(getpid()) + one.name);
  std::filesystem::create_directories(folder);
  const Reference reference = ticalcs_sends(one.device, one.model, variables, folder);
  std::filesystem::remove_all(folder);
  if (reference.skipped) {
    GTEST_SKIP() << reference.errors;
  }
  ASSERT_EQ(reference.said, "sent\n") << "libticalcs2 could not send to the fake:\n"
                                      << reference.errors;

  FakeCalculator fake = fake_for(one.device, calculator_of(one.model));
  const Exchange run = drive(fake, one.device, one.model, variables);
  ASSERT_EQ(run.last.state, State::sent) << run.last.problem;
  EXPECT_EQ(fake.problem, "");
  std::vector<std::string> mine;
  for (const std::string& transfer : fake.out_transfers) {
    mine.push_back(test::hex(transfer));
  }
  if (one.device == Device::titanium_port) {
    EXPECT_EQ(mine, reference.out);  // transfer for transfer
  } else {
    // The cable relays a byte stream: how it is cut does not matter.
    const auto joined = [](const std::vector<std::string>& parts) {
      std::string all;
      for (const std::string& part : parts) {
        all += (all.empty() || part.empty() ? "" : " ") + part;
      }
      return all;
    };
    EXPECT_EQ(joined(mine), joined(reference.out));
  }
  EXPECT_EQ(stored_of(fake), reference.stored);
  ASSERT_EQ(fake.stored.size(), variables.size());
  for (std::size_t i = 0; i < variables.size(); ++i) {
    EXPECT_EQ(fake.stored[i].data, variables[i].data);
  }
  EXPECT_EQ(run.last.acknowledged, run.last.total);
}

// Sizes: the smallest text, about 1 KB and 5 KB, data of an odd and of an
// even size (libticalcs2 sends them differently), and the size whose last
// raw packet fills whole USB packets (a zero-length packet follows).
INSTANTIATE_TEST_SUITE_P(
    Link, AgainstTicalcs,
    testing::Values(Case{"TitaniumTiny", Device::titanium_port, Model::ti89, {2}},
                    Case{"TitaniumOdd1K", Device::titanium_port, Model::ti89, {1000}},
                    Case{"TitaniumEven1K", Device::titanium_port, Model::ti89, {1005}},
                    Case{"Titanium5K", Device::titanium_port, Model::ti89, {5000}},
                    Case{"Titanium5KOdd", Device::titanium_port, Model::ti89, {5001}},
                    Case{"TitaniumZeroLength", Device::titanium_port, Model::ti89, {1115}},
                    Case{"TitaniumSeveral", Device::titanium_port, Model::ti89, {40, 1005, 2}},
                    Case{"CableTi89", Device::cable, Model::ti89, {2}},
                    Case{"CableTi89Big", Device::cable, Model::ti89, {5000}},
                    Case{"CableTi92Plus", Device::cable, Model::ti92p, {1000}},
                    Case{"CableVoyage200", Device::cable, Model::v200, {40}},
                    Case{"CableTi92", Device::cable, Model::ti92, {1000}},
                    Case{"CableSeveral", Device::cable, Model::ti89, {40, 1005}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Each misbehaviour ends in a failure that says what to do, and nothing
// said is success.
TEST(LinkFailures, EachMisbehaviourIsSaidPlainly) {
  struct Expected {
    Misbehaviour misbehaviour;
    const char* said;
  };
  for (const Device device : {Device::titanium_port, Device::cable}) {
    for (const Expected& expected : {
             Expected{Misbehaviour::wrong_ack, "not what it should be"},
             Expected{Misbehaviour::silence, "did not answer"},
             Expected{Misbehaviour::refusal, "refused main\\notes: its memory may be full"},
             Expected{Misbehaviour::disconnect, "unplugged"},
         }) {
      SCOPED_TRACE(std::string(device == Device::cable ? "cable " : "titanium ") +
                   std::to_string(static_cast<int>(expected.misbehaviour)));
      FakeCalculator fake = fake_for(device, Calculator::ti89, expected.misbehaviour);
      const Exchange run = drive(fake, device, Model::ti89, {text_variable(1000)});
      EXPECT_EQ(run.last.state, State::failed);
      EXPECT_NE(run.last.problem.find(expected.said), std::string::npos) << run.last.problem;
      EXPECT_TRUE(fake.stored.empty());
      EXPECT_LT(run.last.acknowledged, run.last.total);
    }
  }
}

// A checksum error on the cable sends the packet again; a busy calculator
// on its own port is waited for as long as it asks, and the usual wait.
TEST(LinkFailures, RecoversWhereTheCalculatorAsks) {
  for (const auto& [device, misbehaviour] :
       {std::pair{Device::cable, Misbehaviour::checksum_error},
        std::pair{Device::titanium_port, Misbehaviour::busy}}) {
    SCOPED_TRACE(device == Device::cable ? "checksum error" : "busy");
    FakeCalculator fake = fake_for(device, Calculator::ti89, misbehaviour);
    const Outgoing variable = text_variable(300);
    const Exchange run = drive(fake, device, Model::ti89, {variable});
    EXPECT_EQ(run.last.state, State::sent) << run.last.problem;
    ASSERT_EQ(fake.stored.size(), 1U);
    EXPECT_EQ(fake.stored[0].data, variable.data);
    if (misbehaviour == Misbehaviour::busy) {
      EXPECT_TRUE(std::any_of(run.steps.begin(), run.steps.end(), [](const Step& step) {
        return step.wait_ms == 100 + answer_wait_ms;
      }));
    }
  }
}

TEST(LinkFailures, AnotherCalculatorIsNamedWithWhatToChoose) {
  FakeCalculator fake = fake_for(Device::cable, Calculator::ti92p);
  const Exchange run = drive(fake, Device::cable, Model::ti89, {text_variable(10)});
  EXPECT_EQ(run.last.state, State::failed);
  EXPECT_EQ(run.last.problem,
            "A TI-92 Plus or Voyage 200 answered, but this is written for the TI-89: choose TI-92 "
            "Plus or Voyage 200 as the calculator, then send again.");
  EXPECT_TRUE(fake.stored.empty());

  // The Titanium's own port reaches only a Titanium: nothing is sent.
  FakeCalculator titanium = fake_for(Device::titanium_port);
  const Exchange refused = drive(titanium, Device::titanium_port, Model::v200, {text_variable(10)});
  EXPECT_EQ(refused.last.state, State::failed);
  EXPECT_NE(refused.last.problem.find("A TI-89 Titanium answered"), std::string::npos);
  EXPECT_TRUE(titanium.out_transfers.empty());
}

// Bytes for a sending that this core never started (the page's core was
// started afresh meanwhile) end in a failure, never in "sent".
TEST(LinkFailures, ASendingNotStartedHereTakesNothing) {
  Sending lost;
  const Step step = received(lost, std::string("\x00\x00\x00\x02\x05\xE0\x00", 7));
  EXPECT_EQ(step.state, State::failed);
  EXPECT_EQ(step.problem, "Sending stopped before the end: send again.");
}

TEST(LinkProgress, MovesWithTheBytesAcknowledged) {
  FakeCalculator fake = fake_for(Device::titanium_port);
  const Exchange run = drive(fake, Device::titanium_port, Model::ti89, {text_variable(5000)});
  ASSERT_EQ(run.last.state, State::sent);
  std::vector<std::size_t> seen;
  for (const Step& step : run.steps) {
    if (seen.empty() || seen.back() != step.acknowledged) {
      seen.push_back(step.acknowledged);
    }
  }
  // Raw parts of 1,023 bytes, the first holding the packet's header.
  EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1017, 2040, 3063, 4086, run.last.total}));
}

}  // namespace
}  // namespace wexal::ti89::link
