// The sender against the fake calculator: what it sends equals what
// libticalcs2 sends for the same variables, its listing first (run against
// the same fake, standing in for libusb), and every way a calculator can
// fail ends in a failure said plainly.

#include "ti89/link/link.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "exchange.h"
#include "fake_calculator.h"
#include "ti89/text_body.h"
#include "ti89/text_variable_file.h"

namespace wexal::ti89::link {
namespace {

using test::Calculator;
using test::FakeCalculator;
using test::Misbehaviour;

// A text variable of about `size` characters, in lines, as the page writes it.
Outgoing text_variable(std::size_t size, std::string name = "notes", std::string folder = "main") {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += i % 61 == 60 ? '\n' : static_cast<char>('a' + i % 26);
  }
  const std::optional<std::string> body = encode_text_body(text);
  return {std::move(folder), std::move(name), text_type, text_data(*body)};
}

struct Case {
  const char* name;
  Device device;
  Model model;
  std::vector<std::size_t> sizes;  // of each variable's text, sent in one connection
  const char* folder = "main";
};

class AgainstTicalcs : public testing::TestWithParam<Case> {};

TEST_P(AgainstTicalcs, SendsWhatLibticalcs2SendsAndTheCalculatorKeepsTheDownloadsData) {
  const Case& one = GetParam();
  std::vector<Outgoing> variables;
  for (std::size_t i = 0; i < one.sizes.size(); ++i) {
    variables.push_back(text_variable(
        one.sizes[i], i == 0 ? "notes" : "notes" + std::to_string(i + 1), one.folder));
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
    // Transfer for transfer, with the pause after each variable (but the
    // last: nothing follows it).
    std::vector<std::string> events = reference.events;
    if (!events.empty() && events.back().starts_with("PAUSE")) {
      events.pop_back();
    }
    EXPECT_EQ(run.events, events);
    EXPECT_EQ(std::count(run.events.begin(), run.events.end(), "PAUSE 50"),
              static_cast<std::ptrdiff_t>(variables.size() - 1));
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
                    Case{"CableSeveral", Device::cable, Model::ti89, {40, 1005}},
                    // "Send all" of two to five notes, with a pause after each on
                    // the Titanium's port; notes in no folder.
                    Case{"TitaniumTwo", Device::titanium_port, Model::ti89, {1115, 3}},
                    Case{"TitaniumFour", Device::titanium_port, Model::ti89, {5, 6, 2040, 1}},
                    Case{"TitaniumFive", Device::titanium_port, Model::ti89, {1, 2, 3, 4, 5}},
                    Case{"TitaniumNoFolder", Device::titanium_port, Model::ti89, {30, 31}, ""},
                    Case{"CableFive", Device::cable, Model::ti89, {1, 2, 3, 4, 5}},
                    Case{"CableFourTi92", Device::cable, Model::ti92, {5, 6, 2040, 1}},
                    Case{"CableNoFolder", Device::cable, Model::v200, {30, 31}, ""}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Each misbehaviour ends in a failure that says what to do, and nothing
// said is success.
TEST(LinkFailures, EachMisbehaviourIsSaidPlainly) {
  struct Expected {
    Misbehaviour misbehaviour;
    const char* said;
    const char* said_through_the_cable;
  };
  for (const Device device : {Device::titanium_port, Device::cable}) {
    for (const Expected& expected : {
             Expected{Misbehaviour::wrong_ack, "not what it should be", "not what it should be"},
             Expected{Misbehaviour::silence, "did not answer", "did not answer"},
             Expected{Misbehaviour::refusal, "memory is full: there is no room for main\\notes",
                      "refused main\\notes (code 0x03) without saying why"},
             Expected{Misbehaviour::disconnect, "unplugged", "unplugged"},
         }) {
      SCOPED_TRACE(std::string(device == Device::cable ? "cable " : "titanium ") +
                   std::to_string(static_cast<int>(expected.misbehaviour)));
      FakeCalculator fake = fake_for(device, Calculator::ti89, expected.misbehaviour);
      const Exchange run = drive(fake, device, Model::ti89, {text_variable(1000)});
      EXPECT_EQ(run.last.state, State::failed);
      EXPECT_NE(run.last.problem.find(device == Device::cable ? expected.said_through_the_cable
                                                              : expected.said),
                std::string::npos)
          << run.last.problem;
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

// Through the cable, a variable's data goes in one packet of at most
// 65,535 bytes, 4 more than the data: a bigger one is not sent, nor any
// other with it, and it is named.
TEST(LinkFailures, AVariableTooBigForTheCableIsNotSent) {
  for (const std::size_t size : {std::size_t{65531}, std::size_t{65532}}) {
    SCOPED_TRACE(size);
    Outgoing big = text_variable(10, "big");
    big.data = text_data(std::string(size - 6, 'a') + std::string("\x00\xE0", 2));
    ASSERT_EQ(big.data.size(), size);
    FakeCalculator fake = fake_for(Device::cable);
    const Exchange run = drive(fake, Device::cable, Model::ti89, {text_variable(10), big});
    if (size == cable_largest_data) {
      EXPECT_EQ(run.last.state, State::sent) << run.last.problem;
      continue;
    }
    EXPECT_EQ(run.last.state, State::failed);
    EXPECT_EQ(run.last.problem,
              "Nothing was sent: main\\big is too big for the link cable, which takes at most "
              "65,531 bytes of a variable. Split it, or send it through the TI-89 Titanium's own "
              "USB port.");
    EXPECT_TRUE(fake.out_transfers.empty());
    // The Titanium's own port takes it.
    FakeCalculator titanium = fake_for(Device::titanium_port);
    EXPECT_EQ(drive(titanium, Device::titanium_port, Model::ti89, {big}).last.state, State::sent);
  }
}

// Bytes for a sending that this core never started (the page's core was
// started afresh meanwhile) end in a failure, never in "sent".
TEST(LinkFailures, ASendingNotStartedHereTakesNothing) {
  Sending lost;
  const Step step = received(lost, std::string("\x00\x00\x00\x02\x05\xE0\x00", 7));
  EXPECT_EQ(step.state, State::failed);
  EXPECT_EQ(step.problem, "Sending stopped before the end: send again.");
}

// Every answer a calculator gives, a row each: how the sending ends,
// what it says, and what else shows it was understood. In every row the
// fake takes no packet sent before its answer to the last was read, and
// answers a few milliseconds after each packet.
struct Row {
  const char* name;
  Misbehaviour misbehaviour = Misbehaviour::none;
  std::function<void(FakeCalculator&)> set = {};
  const char* said = "";  // "" when all is sent
  std::function<void(const Exchange&)> check = {};
};

void run_rows(Device device, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeCalculator fake = fake_for(device, Calculator::ti89, row.misbehaviour);
    if (row.set) {
      row.set(fake);
    }
    // Data of an even size: the grant of the session stands for it.
    Outgoing variable = text_variable(10);
    variable.data = text_data(std::string(2994, 'a') + std::string("\x00\xE0", 2));
    const Exchange run = drive(fake, device, Model::ti89, {variable});
    EXPECT_EQ(fake.problem, "");
    if (std::string_view(row.said).empty()) {
      EXPECT_EQ(run.last.state, State::sent) << run.last.problem;
      ASSERT_EQ(fake.stored.size(), 1U);
      EXPECT_EQ(fake.stored[0].data, variable.data);
    } else {
      EXPECT_EQ(run.last.state, State::failed);
      EXPECT_NE(run.last.problem.find(row.said), std::string::npos) << run.last.problem;
    }
    if (row.check) {
      row.check(run);
    }
  }
}

bool waited(const Exchange& run, std::uint32_t wait_ms) {
  return std::any_of(run.steps.begin(), run.steps.end(),
                     [wait_ms](const Step& step) { return step.wait_ms == wait_ms; });
}

// The largest raw packet the sender sent.
std::size_t largest_raw_payload(const Exchange& run) {
  std::size_t largest = 0;
  for (const Step& step : run.steps) {
    for (const std::string& transfer : step.out) {
      largest = std::max(largest, transfer.size() >= 5 ? transfer.size() - 5 : 0);
    }
  }
  return largest;
}

std::function<void(FakeCalculator&)> refusing(std::uint16_t code) {
  return [code](FakeCalculator& fake) { fake.error_code = code; };
}

std::function<void(FakeCalculator&)> granting(std::uint32_t grant, bool at_most_asked) {
  return [grant, at_most_asked](FakeCalculator& fake) {
    fake.grant = grant;
    fake.grants_at_most_asked = at_most_asked;
  };
}

TEST(LinkAnswers, OnTheTitaniumsPort) {
  const auto delaying = [](std::uint32_t delay_us, int delays) {
    return [delay_us, delays](FakeCalculator& fake) {
      fake.delay_us = delay_us;
      fake.delays = delays;
    };
  };
  const auto largest_is = [](std::size_t largest) {
    return [largest](const Exchange& run) { EXPECT_EQ(largest_raw_payload(run), largest); };
  };
  run_rows(
      Device::titanium_port,
      {
          {"answers after a few ms"},
          {"answers late, within the wait", Misbehaviour::late,
           [](FakeCalculator& fake) { fake.late_ms = answer_wait_ms - 1; }},
          {"answers later than the wait", Misbehaviour::late, {}, "did not answer"},
          {"grants 1023", {}, {}, "", largest_is(1023)},
          {"grants 7, the least", Misbehaviour::none, granting(7, true), "", largest_is(7)},
          {"grants 6", Misbehaviour::none, granting(6, true), "no packet size granted"},
          {"grants 500 of 1024", Misbehaviour::none, granting(500, true), "", largest_is(500)},
          {"grants more than asked", Misbehaviour::none, granting(2000, false), "",
           largest_is(1023)},
          {"asks to wait 0.1 s", Misbehaviour::busy, delaying(100000, 1), "",
           [](const Exchange& run) { EXPECT_TRUE(waited(run, 100 + answer_wait_ms)); }},
          {"asks to wait 71 minutes", Misbehaviour::busy, delaying(0xFFFFFFFF, 1), "",
           [](const Exchange& run) {
             EXPECT_TRUE(waited(run, longest_delay_ms + answer_wait_ms));
           }},
          {"asks to wait twice", Misbehaviour::busy, delaying(300000, 2), "",
           [](const Exchange& run) {
             EXPECT_EQ(std::count_if(
                           run.steps.begin(), run.steps.end(),
                           [](const Step& step) { return step.wait_ms == 300 + answer_wait_ms; }),
                       2);
           }},
          {"memory full", Misbehaviour::refusal, refusing(0x000C),
           "The calculator's memory is full: there is no room for main\\notes"},
          {"locked", Misbehaviour::refusal, refusing(0x0012), "main\\notes is locked"},
          {"archived", Misbehaviour::refusal, refusing(0x0006), "main\\notes is archived"},
          {"invalid argument", Misbehaviour::refusal, refusing(0x0004),
           "does not take main\\notes as a name"},
          {"invalid name", Misbehaviour::refusal, refusing(0x000D),
           "does not take main\\notes as a name"},
          {"invalid name too", Misbehaviour::refusal, refusing(0x000E),
           "does not take main\\notes as a name"},
          {"busy", Misbehaviour::refusal, refusing(0x0011), "busy: go to its HOME screen"},
          {"busy, not on HOME", Misbehaviour::refusal, refusing(0x0034),
           "busy: go to its HOME screen"},
          {"battery low", Misbehaviour::refusal, refusing(0x002B), "batteries are low"},
          {"transmission error", Misbehaviour::refusal, refusing(0x0008), "damaged on the way"},
          {"unexplained", Misbehaviour::refusal, refusing(0x0023),
           "with an error the calculator did not explain: code 0x0023"},
          {"asks for a packet size of its own", Misbehaviour::asks_size,
           [](FakeCalculator& fake) { fake.asked = 100; }, "",
           [](const Exchange& run) {
             EXPECT_NE(
                 std::find(run.events.begin(), run.events.end(), "OUT 00 00 00 04 02 00 00 00 64"),
                 run.events.end());
           }},
          {"a size field that disagrees", Misbehaviour::bad_size, {}, "a packet of the wrong size"},
          {"a wrong acknowledgement", Misbehaviour::wrong_ack, {}, "a wrong acknowledgement"},
          {"silence", Misbehaviour::silence, {}, "did not answer"},
          {"unplugged", Misbehaviour::disconnect, {}, "unplugged while sending"},
          {"out of step", Misbehaviour::out_of_step, {}, "not what it should be"},
          {"answers together in one IN transfer", Misbehaviour::none,
           [](FakeCalculator& fake) { fake.coalesce = true; }},
          {"a packet split across IN transfers", Misbehaviour::none,
           [](FakeCalculator& fake) { fake.in_cut = 3; }},
      });
}

TEST(LinkAnswers, ThroughTheCable) {
  const auto skipping = [](std::uint8_t reason) {
    return [reason](FakeCalculator& fake) { fake.skip_reason = reason; };
  };
  const auto erring = [](int errors) {
    return [errors](FakeCalculator& fake) { fake.errors = errors; };
  };
  run_rows(Device::cable,
           {
               {"answers after a few ms"},
               {"answers late, within the wait", Misbehaviour::late,
                [](FakeCalculator& fake) { fake.late_ms = answer_wait_ms - 1; }},
               {"answers later than the wait", Misbehaviour::late, {}, "did not answer"},
               {"not ready", Misbehaviour::not_ready, {}, "The calculator is not ready"},
               {"refuses for a locked or archived variable", Misbehaviour::skip, skipping(0x1E),
                "main\\notes is locked or archived"},
               {"refuses an invalid name", Misbehaviour::skip, skipping(0x25),
                "does not take main\\notes as a name"},
               {"refuses for its version", Misbehaviour::skip, skipping(0x24), "system version"},
               {"refuses unexplained", Misbehaviour::skip, skipping(0x07),
                "refused main\\notes (code 0x07) without saying why"},
               {"refuses in place of the clear to send", Misbehaviour::refusal, skipping(0x1E),
                "main\\notes is locked or archived"},
               {"a checksum error", Misbehaviour::checksum_error, erring(1)},
               {"three checksum errors", Misbehaviour::checksum_error, erring(3)},
               {"four checksum errors", Misbehaviour::checksum_error, erring(4),
                "damaged on the way (a checksum error)"},
               {"a wrong acknowledgement", Misbehaviour::wrong_ack, {}, "a wrong acknowledgement"},
               {"silence", Misbehaviour::silence, {}, "did not answer"},
               {"unplugged", Misbehaviour::disconnect, {}, "unplugged while sending"},
               {"out of step", Misbehaviour::out_of_step, {}, "not what it should be"},
               {"ACK and CTS in one IN transfer", Misbehaviour::none,
                [](FakeCalculator& fake) { fake.coalesce = true; }},
               {"a packet split across IN transfers", Misbehaviour::none,
                [](FakeCalculator& fake) { fake.in_cut = 1; }},
           });
}

// The retries after a checksum error start again for each packet.
TEST(LinkAnswers, RetriesAreCountedPerPacket) {
  FakeCalculator fake = fake_for(Device::cable, Calculator::ti89, Misbehaviour::checksum_error);
  fake.errors = 3;
  const Exchange run =
      drive(fake, Device::cable, Model::ti89, {text_variable(20), text_variable(30, "other")});
  EXPECT_EQ(run.last.state, State::sent) << run.last.problem;
  EXPECT_EQ(fake.stored.size(), 2U);
}

// A sender that does not wait for each answer is refused: the fake takes
// no packet before its answer to the last was read, and each answer takes
// a few milliseconds.
TEST(LinkAnswers, ASenderThatDoesNotWaitIsRefused) {
  for (const Device device : {Device::titanium_port, Device::cable}) {
    FakeCalculator fake = fake_for(device);
    Sending sending = start_sending(device, Model::ti89, {text_variable(30)});
    const Step first = first_step(sending);
    for (const std::string& transfer : first.out) {
      test::host_sends(fake, transfer);
    }
    EXPECT_EQ(test::host_reads(fake, in_size(device)), "");  // not yet: it takes time
    // The same packet again, before the answer was read.
    test::host_sends(fake, first.out.front());
    EXPECT_EQ(fake.problem, "a packet sent before the answer to the last was read");

    FakeCalculator waited = fake_for(device);
    const Exchange run = drive(waited, device, Model::ti89, {text_variable(30)});
    EXPECT_EQ(run.last.state, State::sent);
    EXPECT_GT(run.took_ms, 0U);  // on the exchange's clock
  }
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
