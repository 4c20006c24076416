// Receiving's failures against the fake calculator, misbehaving as it lists
// what it holds or gives a variable asked for: each said plainly, in the
// receiving's words; a damaged packet asked for again through the cable.
// The progress by the bytes received; and, through the cable, a TI-92 Plus
// told from a Voyage 200.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "exchange.h"
#include "fake_calculator.h"
#include "ti89/link/dbus.h"

namespace wexal::ti89::link {
namespace {

using test::Calculator;
using test::FakeCalculator;
using test::Misbehaviour;
using test::Moment;

// Drives the page's receiving against a fake calculator told to misbehave at a chosen moment, and
// checks the state it ends in and the words it gives. A table of rows covers most failures: each
// sets up the fake, asks for one text, and expects either the whole text or a message holding a
// given phrase. Single tests then cover what a row can't express, such as stopping from the page's
// side, a delay's exact wait and the steps of the progress. The last tests check how the length
// and content of a folder listing settle which of two calculators answered.
std::string lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 0x7F may be.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// One misbehaviour and its outcome. The fake is a TI-89 in every row, so setting `model` to
// another makes a mismatch between the calculator chosen and the one answering. `said` need only
// be a part of the message.
struct Row {
  const char* name;
  Device device;
  Moment during;
  Misbehaviour misbehaviour;
  // Runs last in setting up the fake, so it can override the fake's own values. Left empty, it is
  // skipped, as calling an empty std::function would throw.
  std::function<void(FakeCalculator&)> set = {};
  const char* said = "";  // "" when all is received
  Model model = Model::ti89;
};

// Rows use this with one millisecond less than answer_wait_ms, to show that an answer just inside
// the wait is still taken. Late rows without it keep the fake's own lateness and expect a failure.
std::function<void(FakeCalculator&)> late_by(std::uint32_t ms) {
  return [ms](FakeCalculator& fake) { fake.late_ms = ms; };
}
// Sets both the 16-bit error code and the one-byte skip reason, so the same helper serves the
// port's rows and the cable's. The byte keeps only the low half: 0x0034 becomes 0x34.
std::function<void(FakeCalculator&)> refusing(std::uint16_t code) {
  return [code](FakeCalculator& fake) {
    fake.error_code = code;
    fake.skip_reason = static_cast<std::uint8_t>(code);
  };
}
// The number of damaged packets is what decides the outcome: the cable's rows recover after 1 or 3
// and give up at 4.
std::function<void(FakeCalculator&)> damaging(int times) {
  return [times](FakeCalculator& fake) { fake.errors = times; };
}

class ReceivingFailures : public testing::TestWithParam<Row> {};

// Each row asks for main\essay alone, so a misbehaviour while listing strikes before any variable
// is given, and one while giving strikes on the essay.
TEST_P(ReceivingFailures, AreSaidPlainlyInTheReceivingsWords) {
  const Row& row = GetParam();
  FakeCalculator fake = fake_for(row.device, Calculator::ti89, row.misbehaviour);
  fake.during = row.during;
  fake.stored = test::in_use();
  if (row.set) {
    row.set(fake);
  }
  const Exchange run =
      drive(fake, start_receiving(row.device, row.model, {{"main", "essay", text_type, {}}}));
  // Holds in failing rows too: however the fake misbehaves, it must find nothing wrong in what the
  // page sent.
  EXPECT_EQ(fake.problem, "");
  // Goes through a string_view to compare the content; comparing the const char* with "" would
  // compare addresses.
  if (std::string_view(row.said).empty()) {
    ASSERT_EQ(run.last.state, State::sent) << run.last.problem;
    ASSERT_EQ(run.variables.size(), 1U);
    // The essay is the second variable in_use stores, after the notes; a change of order there
    // breaks this index.
    EXPECT_EQ(run.variables[0].data, fake.stored[1].data);
    return;
  }
  EXPECT_EQ(run.last.state, State::failed);
  EXPECT_NE(run.last.problem.find(row.said), std::string::npos) << run.last.problem;
  // The same link code also sends, so a message worded for sending could slip through. Lowering
  // the case first catches "Send" and "sending" alike.
  EXPECT_EQ(lower(run.last.problem).find("send"), std::string::npos) << run.last.problem;
}

constexpr Device port = Device::titanium_port;
constexpr Device cable = Device::cable;

// The rows come in pairs around each limit: an answer at answer_wait_ms − 1 is taken and a later
// one is not; three damaged packets are got over and a fourth ends the receiving. The same code
// can mean different things by moment: through the cable 0x07 reads as a refusal to list while
// listing, but as a variable no longer there while giving. A row with no `said` expects the essay
// whole, as after a busy answer on the port.
INSTANTIATE_TEST_SUITE_P(
    EachMisbehaviour, ReceivingFailures,
    testing::Values(
        Row{"PortListingLateWithinTheWait", port, Moment::listing, Misbehaviour::late,
            late_by(answer_wait_ms - 1)},
        Row{"PortListingLate", port, Moment::listing, Misbehaviour::late, {}, "did not answer"},
        Row{"PortListingSilent",
            port,
            Moment::listing,
            Misbehaviour::silence,
            {},
            "did not answer. Check that it is on and shows its home screen"},
        Row{"PortListingBusy", port, Moment::listing, Misbehaviour::refusal, refusing(0x0034),
            "The calculator is busy: go to its HOME screen"},
        Row{"PortListingRefused", port, Moment::listing, Misbehaviour::refusal, refusing(0x0023),
            "The calculator would not list what is on it (code 0x0023)"},
        Row{"PortListingDelayFirst", port, Moment::listing, Misbehaviour::busy},
        Row{"PortListingDamaged",
            port,
            Moment::listing,
            Misbehaviour::bad_size,
            {},
            "not what it should be (a packet of the wrong size): try again"},
        Row{"PortListingUnplugged",
            port,
            Moment::listing,
            Misbehaviour::disconnect,
            {},
            "unplugged while receiving: plug it in again and try again"},
        Row{"PortGivingLateWithinTheWait", port, Moment::giving, Misbehaviour::late,
            late_by(answer_wait_ms - 1)},
        Row{"PortGivingLate", port, Moment::giving, Misbehaviour::late, {}, "did not answer"},
        Row{"PortGivingSilent", port, Moment::giving, Misbehaviour::silence, {}, "did not answer"},
        Row{"PortGivingRefused", port, Moment::giving, Misbehaviour::refusal, refusing(0x0009),
            "main\\essay is not on the calculator any more: see what is on it again."},
        Row{"PortGivingLowBatteries", port, Moment::giving, Misbehaviour::refusal, refusing(0x002B),
            "batteries are low: change them, then try again"},
        Row{"PortGivingDelayFirst", port, Moment::giving, Misbehaviour::busy},
        Row{"PortGivingDamaged",
            port,
            Moment::giving,
            Misbehaviour::bad_size,
            {},
            "a packet of the wrong size"},
        Row{"PortGivingUnplugged",
            port,
            Moment::giving,
            Misbehaviour::disconnect,
            {},
            "unplugged while receiving"},
        Row{"CableNotReady",
            cable,
            Moment::storing,
            Misbehaviour::not_ready,
            {},
            "The calculator is not ready: leave any program, menu or dialog and go to its home "
            "screen, then try again."},
        Row{"CableAnotherCalculator",
            cable,
            Moment::storing,
            Misbehaviour::none,
            {},
            "A TI-89 or TI-89 Titanium answered, but the calculator chosen is the Voyage 200: "
            "choose TI-89 or TI-89 Titanium as the calculator, then try again.",
            Model::v200},
        Row{"CableListingLateWithinTheWait", cable, Moment::listing, Misbehaviour::late,
            late_by(answer_wait_ms - 1)},
        Row{"CableListingLate", cable, Moment::listing, Misbehaviour::late, {}, "did not answer"},
        Row{"CableListingSilent",
            cable,
            Moment::listing,
            Misbehaviour::silence,
            {},
            "did not answer"},
        Row{"CableListingRefused", cable, Moment::listing, Misbehaviour::refusal, refusing(0x07),
            "The calculator would not list what is on it (code 0x07)"},
        Row{"CableListingDamagedOnce", cable, Moment::listing, Misbehaviour::checksum_error,
            damaging(1)},
        Row{"CableListingDamagedThrice", cable, Moment::listing, Misbehaviour::checksum_error,
            damaging(3)},
        Row{"CableListingDamagedAgainAndAgain", cable, Moment::listing,
            Misbehaviour::checksum_error, damaging(4),
            "The calculator's listing was damaged on the way (a checksum error), again and again: "
            "check that the cable is in firmly at both ends, then try again."},
        Row{"CableListingUnplugged",
            cable,
            Moment::listing,
            Misbehaviour::disconnect,
            {},
            "unplugged while receiving"},
        Row{"CableGivingLateWithinTheWait", cable, Moment::giving, Misbehaviour::late,
            late_by(answer_wait_ms - 1)},
        Row{"CableGivingLate", cable, Moment::giving, Misbehaviour::late, {}, "did not answer"},
        Row{"CableGivingSilent",
            cable,
            Moment::giving,
            Misbehaviour::silence,
            {},
            "did not answer"},
        Row{"CableGivingRefused", cable, Moment::giving, Misbehaviour::refusal, refusing(0x07),
            "main\\essay is not on the calculator any more"},
        Row{"CableGivingDamagedOnce", cable, Moment::giving, Misbehaviour::checksum_error,
            damaging(1)},
        Row{"CableGivingDamagedThrice", cable, Moment::giving, Misbehaviour::checksum_error,
            damaging(3)},
        Row{"CableGivingDamagedAgainAndAgain", cable, Moment::giving, Misbehaviour::checksum_error,
            damaging(4), "main\\essay was damaged on the way (a checksum error), again and again"},
        Row{"CableGivingUnplugged",
            cable,
            Moment::giving,
            Misbehaviour::disconnect,
            {},
            "unplugged while receiving"}),
    [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// What stops a receiving from the page's side, in its own words.
TEST(ReceivingFailures, StoppedFromThePagesSideSayNoSend) {
  // The four functions share one signature, so they can be looped over as pointers; one with other
  // parameters would need a case of its own.
  for (const auto& stop : {timed_out, disconnected, transfer_failed, cancelled}) {
    Sending receiving = start_receiving(Device::cable, Model::ti89, {});
    // Takes the first step so that the receiving is under way when it is stopped. Each pass starts
    // a new Sending, as the stop changes the one it is given.
    first_step(receiving);
    const Step step = stop(receiving);
    EXPECT_EQ(step.state, State::failed);
    EXPECT_EQ(lower(step.problem).find("send"), std::string::npos) << step.problem;
  }
}

// On its own port the calculator is a Titanium, whichever model is chosen.
TEST(ReceivingFailures, OnItsOwnPortATitaniumAnswersWhateverWasChosen) {
  FakeCalculator fake = fake_for(Device::titanium_port);
  fake.stored = test::in_use();
  // The Voyage 200 is chosen on purpose. Through the cable the same mismatch is a failure (see
  // CableAnotherCalculator); on this port it is overruled, and the run reports the TI-89 model.
  const Exchange run = drive(fake, start_receiving(Device::titanium_port, Model::v200, {}));
  ASSERT_EQ(run.last.state, State::sent) << run.last.problem;
  EXPECT_EQ(run.model, Model::ti89);
  EXPECT_EQ(run.said, "Read what is on the TI-89 Titanium");
}

// A receiving that ended takes nothing more, and says so in its words.
TEST(ReceivingFailures, AReceivingThatEndedTakesNothingMore) {
  Sending receiving = start_receiving(Device::titanium_port, Model::ti89, {});
  // Sets the end by hand, without an exchange, so that the next packet meets a receiving that is
  // already over.
  receiving.state = State::sent;
  // The length 7 has to be given: the literal starts with a zero byte, and without it the string
  // would be empty.
  const Step step = received(receiving, std::string("\x00\x00\x00\x02\x05\xE0\x00", 7));
  EXPECT_EQ(step.state, State::failed);
  EXPECT_EQ(step.problem, "Receiving stopped before the end: try again.");
}

// A delay asked for before the listing is waited for, and the usual wait.
TEST(ReceivingFailures, ADelayFirstIsWaitedFor) {
  FakeCalculator fake = fake_for(Device::titanium_port, Calculator::ti89, Misbehaviour::busy);
  fake.during = Moment::listing;
  // The fake counts in microseconds and a step's wait is in milliseconds, so 300000 here is the
  // 300 looked for below.
  fake.delay_us = 300000;
  fake.stored = test::in_use();
  const Exchange run = drive(fake, start_receiving(Device::titanium_port, Model::ti89, {}));
  ASSERT_EQ(run.last.state, State::sent) << run.last.problem;
  // The delay is added to the usual wait, not put in its place: waiting 300 ms alone would leave
  // no time for the answer after the delay. One step with this sum is enough, as the others keep
  // their own waits.
  EXPECT_TRUE(std::any_of(run.steps.begin(), run.steps.end(),
                          [](const Step& step) { return step.wait_ms == 300 + answer_wait_ms; }));
}

// Through the cable, a damaged data packet is answered with ERR, and the
// calculator's packet again is taken.
TEST(ReceivingFailures, ADamagedPacketIsAskedForAgainWithAnError) {
  FakeCalculator fake = fake_for(Device::cable, Calculator::ti89, Misbehaviour::checksum_error);
  fake.during = Moment::giving;
  fake.stored = test::in_use();
  const Exchange run =
      drive(fake, start_receiving(Device::cable, Model::ti89, {{"main", "notes", text_type, {}}}));
  ASSERT_EQ(run.last.state, State::sent) << run.last.problem;
  // Exactly one: none would mean the damage went unnoticed, and two that the repeated packet was
  // refused as well. The whole event must match, so the ERR has to go out as a transfer of its
  // own.
  EXPECT_EQ(std::count(run.events.begin(), run.events.end(), "OUT 08 5A 00 00"), 1);
}

// The progress moves as the data comes, in bytes of those listed, to the
// end.
TEST(ReceivingProgress, MovesWithTheBytesReceivedOfThoseListed) {
  for (const Device device : {Device::titanium_port, Device::cable}) {
    SCOPED_TRACE(device == Device::cable ? "cable" : "titanium");
    FakeCalculator fake = fake_for(device);
    fake.stored = test::in_use();
    const Exchange run = drive(fake, start_receiving(device, Model::ti89,
                                                     {{"main", "essay", text_type, {}},
                                                      {"school", "history", text_type, {}}}));
    ASSERT_EQ(run.last.state, State::sent) << run.last.problem;
    // The sizes of the essay and the history, 6,077 bytes together. The request carries no data,
    // so the total can't come from it, and the other variables listed must not be counted.
    EXPECT_EQ(run.last.total, 5001U + 1076U);
    EXPECT_EQ(run.last.acknowledged, run.last.total);
    std::vector<std::size_t> seen;
    for (const Step& step : run.steps) {
      // Steps that move nothing repeat the last value; dropping the repeats leaves one value for
      // each move, which the count below needs.
      if (seen.empty() || seen.back() != step.acknowledged) {
        seen.push_back(step.acknowledged);
      }
    }
    // Progress may stand still but never go back, not even when the second variable begins.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // Within the essay, before it is whole.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                            [](std::size_t value) { return value > 0 && value < 5001; }));
    // Two variables that each jumped from nothing to whole would give only 0, 5001 and 6077; five
    // values need steps in between.
    EXPECT_GE(seen.size(), 5U);
  }
}

// A folders' listing of `count` folders in entries of `size` bytes.
std::string folders(std::size_t count, std::size_t size) {
  std::string block;
  for (std::size_t i = 0; i < count; ++i) {
    // The names run fa, fb, fc and so on, so `count` must stay within 26 to keep them letters.
    std::string entry = {'f', static_cast<char>('a' + i)};
    // A name fills 8 bytes, padded with zeros, which puts the kind of the entry at offset 8.
    entry.resize(8, '\0');
    entry += std::string("\x1F\x00\x00\x00\x00\x00", 6);
    // Name and fields make 14 bytes, the shorter entry, so that size adds nothing here; 22 adds
    // eight zero bytes. A size under 14 would cut the fields off.
    entry.resize(size, '\0');
    block += entry;
  }
  return block;
}

// The block's length can't always tell: 7 entries of 22 bytes and 11 of 14 are both 154 bytes, so
// those two cases turn on the names and kinds. The choice comes before the content: "chosen" pairs
// the TI-92 Plus with 22-byte entries, which would otherwise read as a Voyage 200's, and the TI-92
// Plus is still taken.
TEST(CableLayout, TakesTheModelChosenElseTheLayoutEveryEntryReadsWellUnder) {
  struct Case {
    const char* name;
    Model chosen;
    std::string block;
    std::optional<Model> taken;
    const char* why;
  };
  std::string unprintable = folders(1, 14);
  // Spoils the second letter of the only name, so the 14-byte layout no longer reads well and no
  // other takes its place.
  unprintable[1] = '\x05';
  std::string unknown_kind = folders(2, 22);
  // Byte 30 is the kind of the second entry: 22 for the whole first entry and 8 for the name. The
  // first entry stays good, so this shows that every entry is checked, not just the first.
  unknown_kind[22 + 8] = '\x7E';
  for (const Case& one : {
           Case{"chosen", Model::ti92p, folders(3, 22), Model::ti92p,
                "the TI-92 Plus is the one chosen"},
           Case{"chosen too", Model::v200, folders(3, 14), Model::v200,
                "the Voyage 200 is the one chosen"},
           Case{"one folder", Model::ti89, folders(1, 14), Model::ti92p,
                "its listing reads as a TI-92 Plus's, not as a Voyage 200's"},
           Case{"one folder, longer", Model::ti89, folders(1, 22), Model::v200,
                "its listing reads as a Voyage 200's, not as a TI-92 Plus's"},
           Case{"as long as 11 shorter", Model::ti92, folders(7, 22), Model::v200,
                "its listing reads as a Voyage 200's, not as a TI-92 Plus's"},
           Case{"as long as 7 longer", Model::ti89, folders(11, 14), Model::ti92p,
                "its listing reads as a TI-92 Plus's, not as a Voyage 200's"},
           Case{"either", Model::ti89, std::string(154, '!'), Model::ti92p,
                "its listing reads as either's, and the TI-92 Plus is taken (choose Voyage 200 "
                "as the calculator if it is one)"},
           Case{"a name not printable", Model::ti89, unprintable, std::nullopt, ""},
           Case{"a kind not known", Model::ti89, unknown_kind, std::nullopt, ""},
           Case{"no whole entry", Model::ti89, std::string(13, 'a'), std::nullopt, ""},
       }) {
    SCOPED_TRACE(one.name);
    const Layout layout = cable_layout(one.chosen, one.block);
    // With no layout found, the model is empty and so is the reason; a caller has to look at the
    // model before using it.
    EXPECT_EQ(layout.model, one.taken);
    EXPECT_EQ(layout.why, one.why);
  }
}

// Through the cable, with neither a TI-92 Plus nor a Voyage 200 chosen,
// 0x88's listing tells which answered, and the receiving says so.
TEST(CableLayout, ReceivingTellsWhichAnsweredAndSaysWhy) {
  // `calculator` is the one really answering, `chosen` the one picked on the page, and `taken` the
  // model the receiving must settle on.
  struct Case {
    Calculator calculator;
    Model chosen;
    Model taken;
    const char* said;
  };
  for (const Case& one : {
           Case{Calculator::v200, Model::ti89, Model::v200,
                "Got main\\notes from the Voyage 200 (machine ID 0x88, which a TI-92 Plus and a "
                "Voyage 200 share: its listing reads as a Voyage 200's, not as a TI-92 Plus's)"},
           Case{Calculator::ti92p, Model::ti89, Model::ti92p,
                "Got main\\notes from the TI-92 Plus (machine ID 0x88, which a TI-92 Plus and a "
                "Voyage 200 share: its listing reads as a TI-92 Plus's, not as a Voyage 200's)"},
           Case{Calculator::v200, Model::v200, Model::v200,
                "Got main\\notes from the Voyage 200 (machine ID 0x88, which a TI-92 Plus and a "
                "Voyage 200 share: the Voyage 200 is the one chosen)"},
       }) {
    SCOPED_TRACE(one.said);
    // In the first two cases a TI-89 is chosen and another calculator answers, yet the receiving
    // goes on and takes the one found. The opposite, a Voyage 200 chosen and a TI-89 answering, is
    // refused in the table above.
    FakeCalculator fake = fake_for(Device::cable, one.calculator);
    fake.stored = test::in_use();
    const Exchange run =
        drive(fake, start_receiving(Device::cable, one.chosen, {{"main", "notes", text_type, {}}}));
    ASSERT_EQ(run.last.state, State::sent) << run.last.problem;
    EXPECT_EQ(fake.problem, "");
    // The full count shows the right entry size was used for the whole listing: a wrong one would
    // split the entries at the wrong places.
    EXPECT_EQ(run.listing.size(), fake.stored.size() + 2);  // and the two folders
    ASSERT_EQ(run.variables.size(), 1U);
    // The notes are the first variable in_use stores, so this index depends on its order, like the
    // essay's above.
    EXPECT_EQ(run.variables[0].data, fake.stored[0].data);
    EXPECT_EQ(run.model, one.taken);
    // Compares the whole sentence, so the reason for the model taken has to reach the user along
    // with its name.
    EXPECT_EQ(run.said, one.said);
  }
}

}  // namespace
}  // namespace wexal::ti89::link
