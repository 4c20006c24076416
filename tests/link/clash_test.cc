// Sending to a calculator in use: the listing comes first, in the same
// connection, and a variable of the same folder and name there (letters in
// either case) stops the sending before anything is written, unless it is
// to be replaced; a locked or archived one is never sent. What goes out is
// libticalcs2's listing and sending, run against the same fake.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "exchange.h"
#include "fake_calculator.h"
#include "ti89/link/link.h"

namespace wexal::ti89::link {
namespace {

struct Way {
  const char* name;
  Device device;
  Model model;
  const char* calculator;  // as libticalcs2 and the fake's stand-in name it
};

const std::vector<Way> ways = {
    {"titanium", Device::titanium_port, Model::ti89, "ti89"},
    {"cable ti89", Device::cable, Model::ti89, "ti89"},
    {"cable ti92p", Device::cable, Model::ti92p, "ti92p"},
    {"cable v200", Device::cable, Model::v200, "v200"},
    {"cable ti92", Device::cable, Model::ti92, "ti92"},
};

Outgoing text(std::string folder, std::string name, std::string_view body) {
  return {std::move(folder), std::move(name), text_type, test::text_data(body)};
}

test::FakeCalculator in_use_for(const Way& way) {
  test::FakeCalculator fake = fake_for(way.device, calculator_of(way.model));
  fake.stored = test::in_use();
  return fake;
}

std::filesystem::path scratch(const std::string& name) {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("wexal-clash-" + std::to_string(getpid()) + name);
  std::filesystem::create_directories(folder);
  return folder;
}

// The same OUT transfers: transfer for transfer on the Titanium's port,
// one byte stream through the cable.
void expect_same_out(Device device, const Exchange& run, const Reference& reference) {
  if (device == Device::titanium_port) {
    EXPECT_EQ(out_of(run), reference.out);
  } else {
    EXPECT_EQ(stream_of(out_of(run)), stream_of(reference.out));
  }
}

bool still_held(const test::FakeCalculator& fake, const test::StoredVariable& held) {
  return std::any_of(fake.stored.begin(), fake.stored.end(), [&](const test::StoredVariable& now) {
    return now.folder == held.folder && now.name == held.name && now.data == held.data;
  });
}

// Each clash, named; nothing written: the OUT transfers are libticalcs2's
// ready check and listing, and no more.
TEST(Clashes, AreAskedAboutBeforeAnythingIsWritten) {
  struct Case {
    Outgoing variable;
    const char* said;
  };
  const std::vector<Case> cases = {
      {text("main", "notes", " mine"),
       "Nothing was sent. main\\notes is already on the calculator."},
      {text("MAIN", "Notes", " mine"),
       "Nothing was sent. MAIN\\Notes (as main\\notes) is already on the calculator."},
      {text("", "notes", " mine"),
       "Nothing was sent. notes (as main\\notes) is already on the calculator."},
      {text("main", "x", " mine"),
       "Nothing was sent. main\\x (not a text) is already on the calculator."},
      {text("main", "kept", " mine"),
       "Nothing was sent. main\\kept is locked on the calculator and cannot be replaced: unlock "
       "it there (or delete it), then send again."},
      {text("main", "old", " mine"),
       "Nothing was sent. main\\old is archived on the calculator and cannot be replaced: "
       "unarchive it there (or delete it), then send again."},
      {text("school", "QUIZ", " mine"),
       "Nothing was sent. school\\QUIZ (as school\\quiz, not a text) is locked on the calculator "
       "and cannot be replaced: unlock it there (or delete it), then send again."},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const std::filesystem::path folder = scratch(way.name);
    const Reference listing = ticalcs_receives(way.device, way.calculator, {}, folder);
    std::filesystem::remove_all(folder);
    if (listing.skipped) {
      GTEST_SKIP() << listing.errors;
    }
    ASSERT_EQ(listing.said.substr(listing.said.size() - 9), "received\n") << listing.errors;
    for (const Case& one : cases) {
      SCOPED_TRACE(one.said);
      test::FakeCalculator fake = in_use_for(way);
      // A variable that clashes with nothing comes first: it is not sent
      // either.
      const Exchange run = drive(
          fake,
          start_sending(way.device, way.model, {text("main", "fresh", " new"), one.variable}));
      EXPECT_EQ(run.last.state, State::asking);
      EXPECT_EQ(run.last.problem, one.said);
      EXPECT_EQ(fake.problem, "");
      EXPECT_EQ(stored_of(fake), stored_of(in_use_for(way)));
      expect_same_out(way.device, run, listing);
      EXPECT_EQ(run.last.acknowledged, 0U);
    }
  }
}

// Several clashes, each named in the variables' order.
TEST(Clashes, EachIsNamed) {
  test::FakeCalculator fake = in_use_for(ways[0]);
  const Exchange run =
      drive(fake, start_sending(Device::titanium_port, Model::ti89,
                                {text("main", "notes", " a"), text("school", "new", " b"),
                                 text("main", "essay", " c"), text("main", "old", " d")}));
  EXPECT_EQ(run.last.state, State::asking);
  EXPECT_EQ(run.last.problem,
            "Nothing was sent. main\\notes is already on the calculator. main\\essay is already on "
            "the calculator. main\\old is archived on the calculator and cannot be replaced: "
            "unarchive it there (or delete it), then send again.");
}

// An error where the listing should be: said as the listing's, and
// nothing sent.
TEST(Clashes, AnErrorInPlaceOfTheListingIsSaid) {
  const auto raw = [](char type, const std::string& payload) {
    return std::string{'\0', '\0', static_cast<char>(payload.size() >> 8U),
                       static_cast<char>(payload.size() & 0xFFU), type} +
           payload;
  };
  const auto last = [&](const std::string& type, const std::string& data) {
    return raw('\x04', std::string{'\0', '\0', '\0', static_cast<char>(data.size())} + type + data);
  };
  const std::string ack = raw('\x05', std::string("\xE0\x00", 2));
  Sending sending = start_sending(Device::titanium_port, Model::ti89, {text("main", "a", " a")});
  first_step(sending);
  received(sending, raw('\x02', std::string("\x00\x00\x03\xFF", 4)));
  received(sending, ack);
  received(sending, last(std::string("\x00\x12", 2), std::string("\x00\x00\x07\xD0", 4)));
  received(sending, ack);
  const Step step = received(sending, last(std::string("\xEE\x00", 2), std::string("\x00\x09", 2)));
  EXPECT_EQ(step.state, State::failed);
  EXPECT_EQ(step.problem,
            "The calculator would not list what is on it (code 0x0009): look at its screen, then "
            "try again.");
}

// Replacing only what the calculator refuses to replace sends nothing.
TEST(Clashes, NothingIsSentWhenAllAreLockedOrArchived) {
  for (const Way& way : {ways[0], ways[1]}) {
    SCOPED_TRACE(way.name);
    test::FakeCalculator fake = in_use_for(way);
    const Exchange run =
        drive(fake, start_sending(way.device, way.model, {text("main", "kept", " k")}, true));
    EXPECT_EQ(run.last.state, State::failed);
    EXPECT_EQ(run.last.problem,
              "Nothing was sent: main\\kept is locked on the calculator and cannot be replaced: "
              "unlock it there (or delete it), then send again.");
    EXPECT_EQ(fake.problem, "");
    EXPECT_TRUE(fake.taken.empty());
  }
}

// Replacing lists again and sends all but the locked or archived ones,
// which are named; with no clash, the sending goes on at once. Either is
// libticalcs2's listing and sending of what is sent, in one connection.
TEST(Clashes, ReplacingSendsAllButTheLockedOrArchived) {
  struct Case {
    const char* name;
    bool replace;
    std::vector<Outgoing> variables;
    std::vector<std::size_t> sent;  // of the variables
    const char* names;              // of those
    const char* not_sent;           // after "Sent ... to the ..."
    std::size_t added;              // to what the calculator held
  };
  const std::vector<Case> cases = {
      {"replace",
       true,
       {text("main", "notes", " edited"), text("main", "kept", " k"), text("school", "new", " n"),
        text("main", "old", " o"), text("MAIN", "X", " x")},
       {0, 2, 4},
       R"(main\notes, school\new and MAIN\X)",
       ". Not sent: main\\kept is locked on the calculator and cannot be replaced: unlock it "
       "there (or delete it), then send again; main\\old is archived on the calculator and "
       "cannot be replaced: unarchive it there (or delete it), then send again",
       1},
      {"replace in no folder", true, {text("", "notes", " edited")}, {0}, "notes", "", 0},
      {"no clash",
       false,
       {text("main", "fresh", " f"), text("school", "new", " n")},
       {0, 1},
       "main\\fresh and school\\new",
       "",
       2},
  };
  for (const Way& way : ways) {
    for (const Case& one : cases) {
      SCOPED_TRACE(std::string(way.name) + " " + one.name);
      std::vector<Outgoing> sent;
      for (const std::size_t index : one.sent) {
        sent.push_back(one.variables[index]);
      }
      const std::filesystem::path folder = scratch(std::string(way.name) + one.name);
      const Reference reference = ticalcs_sends(way.device, way.model, sent, folder, true);
      std::filesystem::remove_all(folder);
      if (reference.skipped) {
        GTEST_SKIP() << reference.errors;
      }
      ASSERT_EQ(reference.said, "sent\n") << reference.errors;

      test::FakeCalculator fake = in_use_for(way);
      const Exchange run =
          drive(fake, start_sending(way.device, way.model, one.variables, one.replace));
      ASSERT_EQ(run.last.state, State::sent) << run.last.problem;
      EXPECT_EQ(fake.problem, "");
      expect_same_out(way.device, run, reference);
      const std::string calculator = way.device == Device::titanium_port
                                         ? "TI-89 Titanium"
                                         : std::string(model_info(way.model).name);
      EXPECT_EQ(run.said,
                std::string("Sent ") + one.names + " to the " + calculator + one.not_sent);
      // Each stored as libticalcs2's was, in place of the one of its
      // name; the locked and archived ones as they were.
      EXPECT_EQ(taken_of(fake), reference.stored);
      EXPECT_EQ(fake.stored.size(), test::in_use().size() + one.added);
      for (const test::StoredVariable& held : test::in_use()) {
        EXPECT_TRUE((!held.locked && !held.archived) || still_held(fake, held)) << held.name;
      }
    }
  }
}

}  // namespace
}  // namespace wexal::ti89::link
