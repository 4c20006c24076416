// The fake calculator's listing and its variables, as libticalcs2 reads
// them from it (run against the fake, standing in for libusb): what link
// software used with real calculators lists and receives is what the fake
// holds, on the Titanium's own port and through the cable for each model.
// Then the page's listing and receiving from the same fake: the same OUT
// transfers as libticalcs2's, the same listing and the same data.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "exchange.h"
#include "fake_calculator.h"

namespace wexal::ti89::link {
namespace {

// Compares two receivers of the same fake calculator by turning what each got into plain text. The
// reference's own output is first checked against said_for, built straight from the fake's stored
// variables, and only then does said_by put the page's exchange in the same words to be held
// against it. Each Row picks one way in: the device, the name the reference is given, and the
// model and fake that go with it. The Receiving tests after that leave the reference out and check
// the page's side alone: taking every text, the cable's size limit, and a variable that has gone.
struct Row {
  const char* name;
  Device device;
  const char* calculator;  // as libticalcs2 and the fake's stand-in name it
  Model model;
  test::Calculator fake;
};

class ListingAgainstTicalcs : public testing::TestWithParam<Row> {};

// A listing's line and a variable's, in the reference's words.
std::string variable_line(const std::string& name, std::uint8_t type, std::size_t size, bool locked,
                          bool archived) {
  // The wording must match the reference's output byte for byte, since whole texts are compared.
  // The type goes out as the hex of its one byte, and archived is looked at before locked, so a
  // variable that is both is written as 3, not 1.
  std::stringstream line;
  line << "VARIABLE " << name << " " << test::hex(std::string(1, static_cast<char>(type))) << " "
       << size << " "
       << (archived ? 3
           : locked ? 1
                    : 0)
       << "\n";
  return line.str();
}

// The data goes into the line as hex, so a zero or control byte can't break the line and a failed
// comparison stays readable.
std::string got_line(const std::string& name, std::uint8_t type, const std::string& data) {
  return "GOT " + name + " " + test::hex(std::string(1, static_cast<char>(type))) + " " +
         test::hex(data) + "\n";
}

// What the reference says for the fake's folders, in order, and the
// variables `wanted`.
std::string said_for(const std::vector<test::StoredVariable>& held,
                     const std::vector<Outgoing>& wanted) {
  std::string said;
  // Starts empty and changes with the variable's folder, so a FOLDER line comes once for each run
  // of variables in the same folder. This relies on `held` being grouped by folder: main, school,
  // main would give three FOLDER lines.
  std::string folder;
  for (const test::StoredVariable& variable : held) {
    if (variable.folder != folder) {
      folder = variable.folder;
      said += "FOLDER " + folder + "\n";
    }
    said += variable_line(variable.folder + "\\" + variable.name, variable.type,
                          variable.data.size(), variable.locked, variable.archived);
  }
  // The outer loop is over `wanted`, so the GOT lines follow the order of asking, not the order of
  // storing. A wanted variable that isn't held adds no line.
  for (const Outgoing& one : wanted) {
    for (const test::StoredVariable& variable : held) {
      if (variable.folder == one.folder && variable.name == one.name) {
        said += got_line(one.folder + "\\" + one.name, variable.type, variable.data);
      }
    }
  }
  return said + "received\n";
}

// The same for what the page listed and received.
std::string said_by(const Exchange& run) {
  std::string said;
  for (const Listed& entry : run.listing) {
    // A folder is an entry of the listing like any other, told apart by its type, with its name in
    // the `folder` field.
    said += entry.type == folder_type ? "FOLDER " + entry.folder + "\n"
                                      : variable_line(entry.folder + "\\" + entry.name, entry.type,
                                                      entry.size, entry.locked, entry.archived);
  }
  for (const Outgoing& variable : run.variables) {
    said += got_line(variable.folder + "\\" + variable.name, variable.type, variable.data);
  }
  // This ending is added whether or not the run succeeded, so the caller must check the run's
  // state before comparing the text.
  return said + "received\n";
}

TEST_P(ListingAgainstTicalcs, ListsAndReceivesAsLibticalcs2DoesWhatTheFakeHolds) {
  const Row& row = GetParam();
  // One copy serves as the expectation and as what the page's fake stores, so both sides are
  // judged by the same variables.
  const std::vector<test::StoredVariable> held = test::in_use();
  // Every text, and one of another kind.
  std::vector<Outgoing> wanted;
  std::vector<std::string> names;
  for (const test::StoredVariable& variable : held) {
    if (variable.type == text_type || variable.name == "photo") {
      // The data is left empty because this is only a request; the bytes compared later are those
      // in the exchange's own variables.
      wanted.push_back({variable.folder, variable.name, variable.type, {}});
      names.push_back(variable.folder + "\\" + variable.name);
    }
  }
  // The process ID and the row's name keep apart runs that share the temporary directory at the
  // same time.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("wexal-listing-" + std::to_string(getpid()) + row.name);
  std::filesystem::create_directories(folder);
  const Reference reference = ticalcs_receives(row.device, row.calculator, names, folder);
  // Removed before the skip and the checks below, so the folder goes whichever way the test ends.
  std::filesystem::remove_all(folder);
  if (reference.skipped) {
    GTEST_SKIP() << reference.errors;
  }
  // The reference is checked against the fake's contents first. Without this, two receivers wrong
  // in the same way would agree and pass.
  EXPECT_EQ(reference.problem, "");
  EXPECT_EQ(reference.said, said_for(held, wanted)) << reference.errors;

  // The page's, against the fake with its delay.
  test::FakeCalculator fake = fake_for(row.device, row.fake);
  fake.stored = held;
  const Exchange run = drive(fake, start_receiving(row.device, row.model, wanted));
  // Has to stop the test here: the comparisons below would only repeat a failed run as a long
  // difference.
  ASSERT_EQ(run.last.state, State::sent) << run.last.problem;
  EXPECT_EQ(fake.problem, "");
  // On the Titanium's port the division into transfers must agree as well. Through the cable both
  // sides go through stream_of first, so a different division into transfers is not a failure.
  if (row.device == Device::titanium_port) {
    EXPECT_EQ(out_of(run), reference.out);
  } else {
    EXPECT_EQ(stream_of(out_of(run)), stream_of(reference.out));
  }
  EXPECT_EQ(said_by(run), reference.said);
  // Through the cable, libticalcs2's pause after each variable received.
  const auto pauses = [](const std::vector<std::string>& events) {
    // Counts by exact text, so a pause of another length, such as a delay the calculator asked
    // for, is not mixed in.
    return std::count(events.begin(), events.end(), "PAUSE " + std::to_string(after_receiving_ms));
  };
  EXPECT_EQ(pauses(run.events), pauses(reference.events));
  // Pins the number itself, not just the agreement: with three variables wanted, the cable must
  // give three pauses and the port none.
  EXPECT_EQ(pauses(run.events), row.device == Device::cable ? wanted.size() : 0);
}

INSTANTIATE_TEST_SUITE_P(
    EachWayIn, ListingAgainstTicalcs,
    testing::Values(
        Row{"TitaniumPort", Device::titanium_port, "ti89", Model::ti89, test::Calculator::ti89},
        Row{"CableTi89", Device::cable, "ti89", Model::ti89, test::Calculator::ti89},
        Row{"CableTi92Plus", Device::cable, "ti92p", Model::ti92p, test::Calculator::ti92p},
        Row{"CableVoyage200", Device::cable, "v200", Model::v200, test::Calculator::v200},
        Row{"CableTi92", Device::cable, "ti92", Model::ti92, test::Calculator::ti92}),
    [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST(Receiving, GetsEveryTextListedInOneConnection) {
  for (const Device device : {Device::titanium_port, Device::cable}) {
    test::FakeCalculator fake = fake_for(device);
    fake.stored = test::in_use();
    // No variable is named; the last argument, true, is what asks for every text found in the
    // listing.
    const Exchange run = drive(fake, start_receiving(device, Model::ti89, {}, true));
    ASSERT_EQ(run.last.state, State::sent) << run.last.problem;
    std::vector<std::string> texts;
    for (const test::StoredVariable& variable : fake.stored) {
      if (variable.type == text_type) {
        texts.push_back(variable.folder + "\\" + variable.name + " " + test::hex(variable.data));
      }
    }
    std::vector<std::string> got;
    for (const Outgoing& variable : run.variables) {
      got.push_back(variable.folder + "\\" + variable.name + " " + test::hex(variable.data));
    }
    // Compares order as well as content, so the texts must come in the order the fake stores them.
    EXPECT_EQ(got, texts);
  }
}

TEST(Receiving, ATextTooBigForTheCableIsNeverAskedForThroughIt) {
  test::FakeCalculator fake = fake_for(Device::cable);
  fake.stored = test::in_use();
  // The text gains six bytes as a variable's data: 65,526 letters become 65,532 bytes, one over
  // the 65,531 the cable takes. The assertion below keeps this case at the edge should the limit
  // or the format change.
  fake.stored.push_back({"main", "huge", text_type, test::text_data(std::string(65526, 'a'))});
  ASSERT_EQ(fake.stored.back().data.size(), cable_largest_data + 1);
  const Exchange run = drive(fake, start_receiving(Device::cable, Model::ti89, {}, true));
  ASSERT_EQ(run.last.state, State::sent) << run.last.problem;
  EXPECT_EQ(fake.problem, "");
  // The other texts still arrive: one that is too big is left out and doesn't end the receiving as
  // a failure.
  EXPECT_EQ(run.variables.size(), 6);
  EXPECT_TRUE(run.last.problem.empty());
  // The message is tried on a Sending filled in by hand, with only the fields it needs here, so
  // its wording is checked apart from any exchange.
  Sending done = start_receiving(Device::cable, Model::ti89, {});
  done.too_big = {"main\\huge"};
  done.receiving = true;
  EXPECT_EQ(sent_message(done),
            "Read what is on the TI-89 (machine ID 0x98). Not got: main\\huge is too big for "
            "the link cable, which takes at most 65,531 bytes of a variable: get it through the "
            "TI-89 Titanium's own USB port");
  // The largest that goes through the cable is asked for.
  fake = fake_for(Device::cable);
  // The other side of the edge: 65,525 letters and six bytes make exactly 65,531.
  fake.stored = {{"main", "most", text_type, test::text_data(std::string(65525, 'a'))}};
  const Exchange most = drive(fake, start_receiving(Device::cable, Model::ti89, {}, true));
  ASSERT_EQ(most.last.state, State::sent) << most.last.problem;
  ASSERT_EQ(most.variables.size(), 1);
  EXPECT_EQ(most.variables[0].data, fake.stored[0].data);
}

TEST(Receiving, AVariableGoneSinceTheListingIsSaid) {
  for (const Device device : {Device::titanium_port, Device::cable}) {
    test::FakeCalculator fake = fake_for(device);
    fake.stored = test::in_use();
    const Exchange run =
        drive(fake, start_receiving(device, Model::ti89, {{"main", "gone", text_type, {}}}));
    // The receiving fails while the fake has no complaint: the request was well formed, and only
    // the variable was missing.
    EXPECT_EQ(run.last.state, State::failed);
    EXPECT_EQ(run.last.problem,
              "main\\gone is not on the calculator any more: see what is on it again.");
    EXPECT_EQ(fake.problem, "");
  }
}

}  // namespace
}  // namespace wexal::ti89::link
