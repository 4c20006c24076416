// The fake calculator's listing and its variables, as libticalcs2 reads
// them from it (run against the fake, standing in for libusb): what link
// software used with real calculators lists and receives is what the fake
// holds, on the Titanium's own port and through the cable for each model.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "exchange.h"
#include "fake_calculator.h"

namespace wexal::ti89::link {
namespace {

struct Row {
  const char* name;
  Device device;
  const char* calculator;  // as libticalcs2 and the fake's stand-in name it
};

class ListingAgainstTicalcs : public testing::TestWithParam<Row> {};

std::string full_name(const test::StoredVariable& variable) {
  return variable.folder + "\\" + variable.name;
}

TEST_P(ListingAgainstTicalcs, Libticalcs2ListsAndReceivesWhatTheFakeHolds) {
  const Row& row = GetParam();
  const std::vector<test::StoredVariable> held = test::in_use();
  // Every text, and one of another kind.
  std::vector<std::string> names;
  for (const test::StoredVariable& variable : held) {
    if (variable.type == text_type || variable.name == "photo") {
      names.push_back(full_name(variable));
    }
  }
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("wexal-listing-" + std::to_string(getpid()) + row.name);
  std::filesystem::create_directories(folder);
  const Reference reference = ticalcs_receives(row.device, row.calculator, names, folder);
  std::filesystem::remove_all(folder);
  if (reference.skipped) {
    GTEST_SKIP() << reference.errors;
  }
  EXPECT_EQ(reference.problem, "");

  // The listing: folders in order, each variable's kind, size and
  // attribute (1 locked, 3 archived), libticalcs2's words.
  std::string expected;
  std::string last_folder;
  for (const test::StoredVariable& variable : held) {
    if (variable.folder != last_folder) {
      expected += "FOLDER " + variable.folder + "\n";
      last_folder = variable.folder;
    }
    std::stringstream line;
    line << "VARIABLE " << full_name(variable) << " "
         << test::hex(std::string(1, static_cast<char>(variable.type))) << " "
         << variable.data.size() << " "
         << (variable.archived ? 3
             : variable.locked ? 1
                               : 0)
         << "\n";
    expected += line.str();
  }
  for (const std::string& name : names) {
    for (const test::StoredVariable& variable : held) {
      if (full_name(variable) == name) {
        expected += "GOT " + name + " " +
                    test::hex(std::string(1, static_cast<char>(variable.type))) + " " +
                    test::hex(variable.data) + "\n";
      }
    }
  }
  expected += "received\n";
  EXPECT_EQ(reference.said, expected) << reference.errors;
}

INSTANTIATE_TEST_SUITE_P(EachWayIn, ListingAgainstTicalcs,
                         testing::Values(Row{"TitaniumPort", Device::titanium_port, "ti89"},
                                         Row{"CableTi89", Device::cable, "ti89"},
                                         Row{"CableTi92Plus", Device::cable, "ti92p"},
                                         Row{"CableVoyage200", Device::cable, "v200"},
                                         Row{"CableTi92", Device::cable, "ti92"}),
                         [](const testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace wexal::ti89::link
