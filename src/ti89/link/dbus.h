#pragma once

// The cable's protocol: the older link protocol's packets, put together
// and read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
inline constexpr std::uint8_t cnt = 0x78;
inline constexpr std::uint8_t eot = 0x92;
inline constexpr std::uint8_t req = 0xA2;
inline constexpr std::uint8_t rts = 0xC9;
}  // namespace command

// What a data packet from the calculator holds: a variable's data, the
// folders, a folder's variables, or (from a TI-92) one entry of the whole
// listing.
namespace holds {
inline constexpr std::uint16_t variable = 0;
inline constexpr std::uint16_t folders = 1;
inline constexpr std::uint16_t folder = 2;
inline constexpr std::uint16_t entry = 3;
}  // namespace holds

bool carries_data(std::uint8_t code);

// Who is who on the cable: the computer talks to a TI-92 as 0x09, to the
// rest as 0x08; each calculator answers with its own.
std::uint8_t host_id(Model model);
std::uint8_t calculator_id(Model model);

std::string cable_packet(Model model, std::uint8_t code, std::string_view data = {});

// A request: size (4, little-endian), type, name length, name.
std::string cable_request(std::uint32_t size, std::uint8_t type, std::string_view name);

// A request and the exchange that brings its data packet: the header
// acknowledged, a clear to send, the data acknowledged, the end of
// transmission acknowledged. `index`: the variable received, or the
// folder listed (in the listing).
std::vector<Sending::Action> cable_exchange(Model model, const std::string& request,
                                            std::uint16_t what, std::size_t index);

// A TI-92 Plus and a Voyage 200 answer with one machine ID, but list in
// entries of other sizes (a Voyage 200's 8 bytes longer). The model taken,
// and why: the one chosen when it is one of the two; else the one under
// whose layout every entry of the folders' listing (`block`, after its 4
// zeros) reads well (whole entries, printable names, known kinds), the
// TI-92 Plus when both do; none when neither does.
struct Layout {
  std::optional<Model> model;
  std::string why;
};
Layout cable_layout(Model chosen, std::string_view block);

// What came in through the cable, as far as it makes whole packets.
Step cable_received(Sending& sending);

}  // namespace wexal::ti89::link
