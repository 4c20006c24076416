#pragma once

// The cable's protocol: the older link protocol's packets, put together
// and read.

#include <cstdint>
#include <string>
#include <string_view>

#include "ti89/link/link.h"

namespace wexal::ti89::link {

// The cable: machine ID, command, length (2, little-endian), then for
// commands with data the data and its 16-bit sum (little-endian).
namespace command {
inline constexpr std::uint8_t var = 0x06;
inline constexpr std::uint8_t cts = 0x09;
inline constexpr std::uint8_t xdp = 0x15;
inline constexpr std::uint8_t skp = 0x36;
inline constexpr std::uint8_t ack = 0x56;
inline constexpr std::uint8_t err = 0x5A;
inline constexpr std::uint8_t rdy = 0x68;
inline constexpr std::uint8_t eot = 0x92;
inline constexpr std::uint8_t rts = 0xC9;
}  // namespace command

bool carries_data(std::uint8_t code);

// Who is who on the cable: the computer talks to a TI-92 as 0x09, to the
// rest as 0x08; each calculator answers with its own.
std::uint8_t host_id(Model model);
std::uint8_t calculator_id(Model model);

std::string cable_packet(Model model, std::uint8_t code, std::string_view data = {});

// What came in through the cable, as far as it makes whole packets.
Step cable_received(Sending& sending);

}  // namespace wexal::ti89::link
