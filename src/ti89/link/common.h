#pragma once

// What the link's protocols and scripts share: packet bytes, the page's
// words for what went wrong, and how a step reports where things stand.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ti89/link/link.h"

namespace wexal::ti89::link {

using Kind = Sending::Action::Kind;

// Packets are put together byte by byte, in each field's own order.
std::string word_be(std::uint32_t value);
std::string long_be(std::uint32_t value);
std::string word_le(std::uint32_t value);
std::string long_le(std::uint32_t value);
std::uint32_t get_long_be(std::string_view in, std::size_t at);
std::uint32_t size_of(std::string_view bytes);

std::string full_name(const Outgoing& variable);

// What the page says when the other end is not the calculator the notes
// are written for.
std::string other_model(std::string_view answered, Model model);
std::string strange(std::string_view what);
std::string hex_word(std::uint32_t value, int digits);
std::string not_a_name(const std::string& name);
// A variable on the calculator that it refuses to replace, without the
// sentence's end.
std::string cannot_replace(const std::string& name, bool archived);
// Receiving: the variable asked for is not on the calculator (any more);
// the calculator would not list what it holds, with its code.
std::string gone(const Sending& sending, std::size_t variable);
std::string listing_refused(std::uint32_t code, int digits);

// Bytes of data of the variables before the one at `index`.
std::size_t sent_before(const Sending& sending, std::size_t index);
// Receiving: `bytes` of the variable at `index` have come so far.
void received_so_far(Sending& sending, std::size_t index, std::size_t bytes);

// The step, with where the sending stands: its state and its progress.
Step progressed(const Sending& sending, Step step);
Step fail(Sending& sending, std::string problem);
const Sending::Action& current(const Sending& sending);

// Runs the script from where it stands until it waits for the device.
Step run(Sending& sending, Step step = {});

// Whole packets from the device, each answered in turn: all their
// transfers go out together, and the last wait stands.
void add(Step& step, Step next);

// After the whole packets received: while running, a wait, also when a
// packet is not whole yet.
Step after_packets(const Sending& sending, Step step);

}  // namespace wexal::ti89::link
