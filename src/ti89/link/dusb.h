#pragma once

// The titanium port's protocol: raw packets and the virtual packets they
// carry, put together and read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ti89/link/link.h"

namespace wexal::ti89::link {

// The titanium port: raw packets are size (4, big-endian), type, payload;
// they carry virtual packets: size (4), type (2), data.
namespace raw {
inline constexpr std::uint8_t size_request = 1;
inline constexpr std::uint8_t size_granted = 2;
inline constexpr std::uint8_t more = 3;
inline constexpr std::uint8_t last = 4;
inline constexpr std::uint8_t ack = 5;
inline constexpr std::string_view ack_payload{"\xE0\x00", 2};
inline constexpr std::uint32_t session_size = 1024;
// The most a raw packet carries, whatever is granted, and the least that
// carries a virtual packet's header.
inline constexpr std::uint32_t largest_payload = 1023;
inline constexpr std::uint32_t smallest_grant = 7;
// A virtual packet with more data than this whose last raw packet fills
// whole USB packets is followed by a zero-length packet, or the calculator
// waits.
inline constexpr std::size_t needs_zero_length_after = 1076;
inline constexpr std::size_t usb_packet = 64;
}  // namespace raw

namespace virtual_type {
inline constexpr std::uint16_t ping = 0x0001;
inline constexpr std::uint16_t dir_request = 0x0009;
inline constexpr std::uint16_t var_header = 0x000A;
inline constexpr std::uint16_t var_request = 0x000C;
inline constexpr std::uint16_t mode_ack = 0x0012;
inline constexpr std::uint16_t request_to_send = 0x000B;
inline constexpr std::uint16_t contents = 0x000D;
inline constexpr std::uint16_t data_ack = 0xAA00;
inline constexpr std::uint16_t delay_ack = 0xBB00;
inline constexpr std::uint16_t end = 0xDD00;
inline constexpr std::uint16_t error = 0xEE00;
}  // namespace virtual_type

std::string raw_packet(std::uint8_t type, std::string_view payload);

// Folder and name, each with its length before and a zero after (an
// empty folder is its length alone); the size; then the attributes: the
// type, not archived, a word of zeros, not locked.
std::string request_to_send(const Outgoing& variable);

// The listing asked for, with the attributes libticalcs2 asks: type,
// archived, app variable, size, locked, and one it does not name.
std::string dir_request();

// A variable asked for: folder and name, then its header's attributes
// wanted (archived, version, locked) and its type.
std::string var_request(const Outgoing& variable);

// The raw packet size asked for before a variable's contents, as
// libticalcs2 asks: none (the session's stands) for data of an even size;
// else a tenth of the size, even, within 58 and 1024.
std::uint32_t contents_size_request(std::size_t data_size);

// The titanium port's virtual packet being sent, in raw parts of the size
// granted: one, when it fits; else full parts, then the rest as the last,
// empty when the full parts took it all.
void send_next_part(Sending& sending, Step& step);

// What came in through the titanium port, as far as it makes whole packets.
Step titanium_received(Sending& sending);

}  // namespace wexal::ti89::link
