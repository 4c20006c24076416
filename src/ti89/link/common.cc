/*
 * Gives the link's protocols their shared pieces: numbers turned into packet bytes, sentences for
 * the page, and steps that report on a Sending. A protocol merges the step from each packet into
 * the one so far with add, then closes with after_packets, which stamps state and progress on it
 * through progressed. Failures go through fail, which also marks the Sending as failed. Progress
 * rests on sending.starts, where entry i counts the bytes before variable i and one more entry at
 * the end holds the total.
 */
#include "ti89/link/common.h"

#include <algorithm>
#include <array>
#include <utility>

#include "ti89/byte_order.h"

namespace wexal::ti89::link {

std::string word_be(std::uint32_t value) {
  std::string out;
  put_word_be(out, static_cast<std::uint16_t>(value));
  return out;
}

std::string long_be(std::uint32_t value) {
  // 0x00012345 goes out as the word 0x0001, then the word 0x2345.
  return word_be(value >> 16U) + word_be(value & 0xFFFFU);
}

std::string word_le(std::uint32_t value) {
  std::string out;
  put_word_le(out, static_cast<std::uint16_t>(value));
  return out;
}

std::string long_le(std::uint32_t value) {
  std::string out;
  put_long_le(out, value);
  return out;
}

std::uint32_t get_long_be(std::string_view in, std::size_t at) {
  // The high word is widened before the shift, which could otherwise push its top bit into an
  // int's sign. Four bytes have to be there from `at`.
  return (static_cast<std::uint32_t>(get_word_be(in, at)) << 16U) | get_word_be(in, at + 2);
}

std::uint32_t size_of(std::string_view bytes) { return static_cast<std::uint32_t>(bytes.size()); }

std::string full_name(const Outgoing& variable) {
  return variable.folder.empty() ? variable.name : variable.folder + "\\" + variable.name;
}

std::string other_model(std::string_view answered, Model model) {
  return "A " + std::string(answered) + " answered, but this is written for the " +
         std::string(model_info(model).name) + ": choose " + std::string(answered) +
         " as the calculator, then send again.";
}

std::string strange(std::string_view what) {
  return "The calculator's answer was not what it should be (" + std::string(what) +
         "): try again; if it happens again, unplug the cable, plug it in, and send again.";
}

std::string hex_word(std::uint32_t value, int digits) {
  constexpr std::string_view hex = "0123456789ABCDEF";
  std::string text = "0x";
  // Starts at the highest digit asked for: with 2 digits the shifts are 4 and 0, so 0x1E gives
  // "0x1E", while 0x123 would lose its first digit and give "0x23".
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    text += hex[(value >> static_cast<unsigned>(shift)) & 0xFU];
  }
  return text;
}

std::string not_a_name(const std::string& name) {
  return "The calculator does not take " + name +
         " as a name: choose another folder or variable name, then send again.";
}

std::string cannot_replace(const std::string& name, bool archived) {
  return name + (archived ? " is archived on the calculator and cannot be replaced: unarchive it "
                            "there (or delete it), then send again"
                          : " is locked on the calculator and cannot be replaced: unlock it there "
                            "(or delete it), then send again");
}

std::string gone(const Sending& sending, std::size_t variable) {
  return full_name(sending.variables.at(variable)) +
         " is not on the calculator any more: see what is on it again.";
}

std::string listing_refused(std::uint32_t code, int digits) {
  return "The calculator would not list what is on it (code " + hex_word(code, digits) +
         "): look at its screen, then try again.";
}

std::size_t sent_before(const Sending& sending, std::size_t index) {
  return sending.starts.at(index);
}

void received_so_far(Sending& sending, std::size_t index, std::size_t bytes) {
  // With starts of 0, 10 and 30, 5 bytes of variable 1 give 15; 25 bytes would give 35 and are
  // held at 30. For the last variable, index + 1 is the closing entry of starts.
  sending.acknowledged = std::min(sending.starts.at(index) + bytes, sending.starts.at(index + 1));
}

namespace {

// The failures a receiving shares with a sending are written once, in the
// sending's words; a receiving says them but for what to do again.
std::string in_receiving_words(std::string problem) {
  // Matching is by exact words and case, hence both spellings of "send again". A message reworded
  // elsewhere has to keep these phrases, or a receiving will speak of sending.
  constexpr std::array<std::pair<std::string_view, std::string_view>, 4> words = {{
      {"while sending", "while receiving"},
      {"send again", "try again"},
      {"Send again", "Try again"},
      {"this is written for the", "the calculator chosen is the"},
  }};
  for (const auto& [said, meant] : words) {
    for (std::size_t at = problem.find(said); at != std::string::npos;
         at = problem.find(said, at + meant.size())) {
      problem.replace(at, said.size(), meant);
    }
  }
  return problem;
}

}  // namespace

Step progressed(const Sending& sending, Step step) {
  step.state = sending.state;
  step.acknowledged = sending.acknowledged;
  // starts must not be empty here, even when there is no variable.
  step.total = sending.starts.back();
  return step;
}

Step fail(Sending& sending, std::string problem) {
  sending.state = State::failed;
  sending.problem = sending.receiving ? in_receiving_words(std::move(problem)) : std::move(problem);
  Step step;
  step.problem = sending.problem;
  return progressed(sending, std::move(step));
}

// The reference points into the script, and inserting actions may move them: copy what is still
// needed before an insertion.
const Sending::Action& current(const Sending& sending) { return sending.script.at(sending.at); }

void add(Step& step, Step next) {
  // A pause comes only with the packet that ends a variable, which needs
  // no answer: nothing is sent before it.
  step.pause_ms = std::max(step.pause_ms, next.pause_ms);
  step.out.insert(step.out.end(), next.out.begin(), next.out.end());
  // The later step's wait and problem replace the earlier ones, even with nothing. State and
  // progress are not merged here; after_packets fills them in at the end.
  step.wait_ms = next.wait_ms;
  step.problem = next.problem;
}

Step after_packets(const Sending& sending, Step step) {
  // Zero stands for no wait given. A wait that a packet has set is kept, and a sending that is no
  // longer running gets none from here.
  if (sending.state == State::running && step.wait_ms == 0) {
    step.wait_ms = answer_wait_ms;
  }
  return progressed(sending, std::move(step));
}

}  // namespace wexal::ti89::link
