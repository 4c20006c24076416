#include "write_in_place.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace wexal {
namespace {

// One file on a fake system, whose calls of the given number fails: the
// bytes a reader sees, and those a power cut would leave.
struct FakeSystem {
  std::string bytes;
  std::string on_disk;
  int failing_call = 0;      // counted from 1; 0 for none
  bool open_in_use = false;  // the failing open finds the file held
  std::vector<std::string> calls;
  bool open = false;
  bool held = false;
  bool written_unheld = false;
};

FakeSystem fake;  // NOLINT(*-non-const-global-variables): the fake's calls are plain functions

constexpr sys::Fd fake_file = 7;

bool fails(const char* call) {
  fake.calls.emplace_back(call);
  return static_cast<int>(fake.calls.size()) == fake.failing_call;
}

sys::Rewritable open_for_rewrite(const char* /*path*/, const sys::FileId& /*existing*/,
                                 std::string& old) {
  if (fails("open")) {
    return {sys::no_file, fake.open_in_use};
  }
  old = fake.bytes;
  fake.open = true;
  return {fake_file};
}

bool reserve(sys::Fd /*file*/, std::size_t /*size*/) { return !fails("reserve"); }

// A failing write writes half of what it is given; a failing cut cuts all
// the same, as ext4 may (the length is set before the blocks are freed).
std::size_t write_at_start(sys::Fd /*file*/, std::string_view bytes) {
  const std::size_t count = fails("write") ? bytes.size() / 2 : bytes.size();
  fake.written_unheld = fake.written_unheld || !fake.held;
  fake.bytes.replace(0, std::min(count, fake.bytes.size()), bytes.substr(0, count));
  return count;
}

bool cut(sys::Fd /*file*/, std::size_t size) {
  fake.written_unheld = fake.written_unheld || !fake.held;
  fake.bytes.resize(size);
  return !fails("cut");
}

// A failing flush may have written the bytes all the same, as fsync may
// write some before it fails.
bool flush(sys::Fd /*file*/) {
  fake.on_disk = fake.bytes;
  return !fails("flush");
}

bool close(sys::Fd /*file*/) {
  fake.open = false;
  return !fails("close");
}

void hold_signals() { fake.held = true; }
void release_signals() { fake.held = false; }

constexpr InPlaceCalls fake_calls = {
    open_for_rewrite, reserve, write_at_start, cut, flush, close, hold_signals, release_signals};

struct Case {
  const char* name;
  std::string old_bytes;
  std::string new_bytes;
};

class WriteInPlaceTest : public testing::TestWithParam<Case> {
 protected:
  static Rewrite rewrite(int failing_call, bool open_in_use = false) {
    fake = FakeSystem{};
    fake.bytes = GetParam().old_bytes;
    fake.on_disk = GetParam().old_bytes;
    fake.failing_call = failing_call;
    fake.open_in_use = open_in_use;
    return rewrite_in_place(fake_calls, "out.89t", {}, GetParam().new_bytes);
  }
};

// Each call the write makes fails in turn: the file holds its old bytes or
// all the new ones, on the disk as well as for a reader, and the run says
// which.
TEST_P(WriteInPlaceTest, LeavesTheOldFileOrTheNewOneWhicheverCallFails) {
  ASSERT_EQ(rewrite(0), Rewrite::done);
  const std::vector<std::string> unfailed = fake.calls;
  for (int call = 1; call <= static_cast<int>(unfailed.size()); ++call) {
    const std::string& failed = unfailed[static_cast<std::size_t>(call - 1)];
    SCOPED_TRACE("failing " + failed + " (call " + std::to_string(call) + ")");
    const Rewrite result = rewrite(call);
    EXPECT_FALSE(fake.open) << "the file was left open";
    EXPECT_FALSE(fake.held) << "signals were left waiting";
    EXPECT_FALSE(fake.written_unheld) << "a signal could end the run mid-write";
    // A close that fails after the flush loses nothing.
    if (failed == "close") {
      EXPECT_EQ(result, Rewrite::done);
    }
    const std::string& expected =
        result == Rewrite::done ? GetParam().new_bytes : GetParam().old_bytes;
    EXPECT_EQ(fake.bytes, expected);
    EXPECT_EQ(fake.on_disk, expected);
    // Room is reserved, and the file kept, before a byte is written.
    if (failed == "open" || failed == "reserve") {
      EXPECT_EQ(result, failed == "open" ? Rewrite::not_opened : Rewrite::failed);
      EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "write"), 0);
    }
  }
}

TEST_P(WriteInPlaceTest, ReservesRoomOnlyPastTheOldEnd) {
  ASSERT_EQ(rewrite(0), Rewrite::done);
  const bool reserved =
      std::find(fake.calls.begin(), fake.calls.end(), "reserve") != fake.calls.end();
  EXPECT_EQ(reserved, GetParam().new_bytes.size() > GetParam().old_bytes.size());
}

TEST_P(WriteInPlaceTest, TellsAFileHeldByAnotherProgram) {
  EXPECT_EQ(rewrite(1, true), Rewrite::in_use);
  EXPECT_EQ(fake.calls, std::vector<std::string>{"open"});
  EXPECT_EQ(fake.bytes, GetParam().old_bytes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WriteInPlaceTest,
                         testing::Values(Case{"Longer", "old bytes", "the new file's bytes"},
                                         Case{"Shorter", "the old file's bytes", "new bytes"},
                                         Case{"SameSize", "old bytes", "new bytes"},
                                         Case{"FromEmpty", "", "new bytes"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wexal
