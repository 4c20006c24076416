// The sender against libticalcs2 over a sweep of sizes: every variable size
// where cutting the data into packets changes, on the TI-89 Titanium's own
// port and through the cable for each model, all in one connection each
// (a "send all" of thousands), both sent to the same fake calculator. On
// the Titanium's port transfer for transfer, with the pauses between
// variables; through the cable the byte stream. Both list the calculator
// first: the first variable's part holds the listing too.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "exchange.h"
#include "ti89/link/link.h"
#include "ti89/text_variable_file.h"

namespace wexal::ti89::link {
namespace {

// A text variable whose data is `size` bytes, as the page would send it.
Outgoing data_of_size(std::size_t size, std::string folder, std::size_t index) {
  std::string body(size - 6, 'a');
  for (std::size_t i = 0; i < body.size(); ++i) {
    body[i] = static_cast<char>(i % 61 == 60 ? '\r' : 'a' + (i * 7 + size) % 26);
  }
  body += std::string("\x00\xE0", 2);
  std::string name = "v";
  name += std::to_string(index);
  return {std::move(folder), std::move(name), text_type, text_data(body)};
}

// What the raw packet size granted makes of data of `size` bytes: 1,023
// for data of an even size and large odd ones; a tenth of the size, even,
// for the rest (see contents_size_request).
std::uint32_t grant_for(std::size_t size) {
  if (size % 2 == 0) {
    return 1023;
  }
  return std::clamp<std::uint32_t>(static_cast<std::uint32_t>(size / 10) & ~1U, 58, 1023);
}

constexpr std::size_t largest_titanium = 65537;  // the size word's largest, and itself

std::set<std::size_t> titanium_sizes() {
  std::set<std::size_t> sizes;
  for (std::size_t size = 7; size <= 2100; ++size) {
    sizes.insert(size);
  }
  // k·g − 8 to k·g + 8 for each grant g the contents get.
  for (std::size_t size = 2101; size <= largest_titanium; ++size) {
    const std::size_t grant = grant_for(size);
    if (size % grant <= 8 || size % grant >= grant - 8) {
      sizes.insert(size);
    }
  }
  std::mt19937 random(33);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same sizes every run
  std::uniform_int_distribution<std::size_t> any(7, largest_titanium);
  for (int i = 0; i < 300; ++i) {
    sizes.insert(any(random));
  }
  return sizes;
}

std::set<std::size_t> cable_sizes() {
  std::set<std::size_t> sizes;
  // The data packet holds 10 bytes more than the data; USB packets of 32.
  for (std::size_t size = 7; size <= 2100; ++size) {
    const std::size_t into = (size + 10) % 32;
    if (into <= 8 || into >= 24) {
      sizes.insert(size);
    }
  }
  sizes.insert(cable_largest_data);
  std::mt19937 random(89);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same sizes every run
  std::uniform_int_distribution<std::size_t> any(7, cable_largest_data);
  for (int i = 0; i < 20; ++i) {
    sizes.insert(any(random));
  }
  return sizes;
}

// Splits what was sent at each end of transmission: a part per variable.
std::vector<std::vector<std::string>> per_variable(const std::vector<std::string>& events,
                                                   const std::string& end) {
  std::vector<std::vector<std::string>> parts(1);
  for (const std::string& event : events) {
    parts.back().push_back(event);
    if (event == end) {
      parts.emplace_back();
    }
  }
  return parts;
}

// Through the cable, only the bytes count: the OUT transfers joined.
std::vector<std::string> byte_stream(const std::vector<std::string>& events) {
  std::string all;
  for (const std::string& event : events) {
    if (event.starts_with("OUT ") && event.size() > 4) {
      if (!all.empty()) {
        all += ' ';
      }
      all.append(event, 4);
    }
  }
  return {all};
}

// Where two records part, shortened.
std::string first_difference(const std::vector<std::string>& mine,
                             const std::vector<std::string>& theirs) {
  std::size_t at = 0;
  while (at < mine.size() && at < theirs.size() && mine[at] == theirs[at]) {
    ++at;
  }
  const auto shown = [at](const std::vector<std::string>& events) {
    return at < events.size() ? events[at].substr(0, 120) : std::string("(nothing)");
  };
  return "at " + std::to_string(at) + ": sender " + shown(mine) + "\n libticalcs2 " + shown(theirs);
}

struct Sweep {
  const char* name;
  Device device;
  Model model;
  std::string folder;
};

class AgainstTicalcsSweep : public testing::TestWithParam<Sweep> {};

TEST_P(AgainstTicalcsSweep, EverySizeIsSentAsLibticalcs2SendsIt) {
  const Sweep& sweep = GetParam();
  const bool titanium = sweep.device == Device::titanium_port;
  std::vector<Outgoing> variables;
  std::vector<std::size_t> sizes;
  for (const std::size_t size : titanium ? titanium_sizes() : cable_sizes()) {
    variables.push_back(data_of_size(size, sweep.folder, variables.size()));
    sizes.push_back(size);
  }
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("wexal-sweep-" + std::to_string(getpid()) + sweep.name);
  std::filesystem::create_directories(folder);
  Reference reference = ticalcs_sends(sweep.device, sweep.model, variables, folder);
  std::filesystem::remove_all(folder);
  if (reference.skipped) {
    GTEST_SKIP() << reference.errors;
  }
  ASSERT_EQ(reference.said, "sent\n") << "libticalcs2 could not send to the fake:\n"
                                      << reference.errors;
  // libticalcs2 pauses after the last variable too, and, through the
  // cable, as it resets the cable: no transfer follows or is in between.
  while (!reference.events.empty() && reference.events.back().starts_with("PAUSE")) {
    reference.events.pop_back();
  }

  test::FakeCalculator fake = fake_for(sweep.device, calculator_of(sweep.model));
  const Exchange run = drive(fake, sweep.device, sweep.model, variables);
  ASSERT_EQ(run.last.state, State::sent) << run.last.problem;
  EXPECT_EQ(fake.problem, "");

  const std::string end =
      titanium ? "OUT 00 00 00 06 04 00 00 00 00 DD 00"
               : std::string("OUT ") + (sweep.model == Model::ti92 ? "09" : "08") + " 92 00 00";
  const auto mine = per_variable(run.events, end);
  const auto theirs = per_variable(reference.events, end);
  ASSERT_EQ(mine.size(), variables.size() + 1);
  ASSERT_EQ(theirs.size(), variables.size() + 1);
  int differences = 0;
  for (std::size_t i = 0; i < variables.size() && differences < 5; ++i) {
    SCOPED_TRACE("data of " + std::to_string(sizes[i]) + " bytes, variable " + std::to_string(i));
    const bool same =
        titanium ? mine[i] == theirs[i] : byte_stream(mine[i]) == byte_stream(theirs[i]);
    if (!same) {
      ++differences;
      ADD_FAILURE() << "sent otherwise than libticalcs2:\n" << first_difference(mine[i], theirs[i]);
    }
  }
  EXPECT_EQ(stored_of(fake), reference.stored);
  ASSERT_EQ(fake.stored.size(), variables.size());
  for (std::size_t i = 0; i < variables.size(); ++i) {
    ASSERT_EQ(fake.stored[i].data, variables[i].data) << sizes[i];
  }
  RecordProperty("variables", static_cast<int>(variables.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Link, AgainstTicalcsSweep,
    testing::Values(Sweep{"TitaniumInAFolder", Device::titanium_port, Model::ti89, "main"},
                    Sweep{"TitaniumNoFolder", Device::titanium_port, Model::ti89, ""},
                    Sweep{"CableTi89", Device::cable, Model::ti89, "main"},
                    Sweep{"CableTi89NoFolder", Device::cable, Model::ti89, ""},
                    Sweep{"CableTi92Plus", Device::cable, Model::ti92p, "main"},
                    Sweep{"CableVoyage200", Device::cable, Model::v200, "main"},
                    Sweep{"CableTi92", Device::cable, Model::ti92, "main"}),
    [](const testing::TestParamInfo<Sweep>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wexal::ti89::link
