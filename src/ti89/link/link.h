#pragma once

// Sending variables to a calculator of the TI-89 family over USB, and
// reading its listing and variables, as a state machine with no I/O of its
// own: the caller makes the transfers it
// asks for, feeds it what the device sent, and tells it when a wait ran
// out. Two ways in:
// - the TI-89 Titanium's own USB port (0451:E004), which speaks the
//   calculator's USB protocol: raw packets carrying virtual packets;
// - the USB link cable (0451:E001), which relays the older link
//   protocol's byte stream to a TI-89, TI-89 Titanium, TI-92 Plus,
//   Voyage 200 or TI-92.
// What goes out is what libticalcs2 sends for the same variables, and for
// the same listing and receiving: the same packets, cut the same way.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ti89/models.h"

namespace wexal::ti89::link {

enum class Device : std::uint8_t { titanium_port, cable };

inline constexpr std::uint16_t vendor = 0x0451;
inline constexpr std::uint16_t titanium_product = 0xE004;
inline constexpr std::uint16_t cable_product = 0xE001;
// Both: configuration 1, interface 0, bulk IN endpoint 1, bulk OUT 2.
inline constexpr std::uint8_t configuration = 1;
inline constexpr std::uint8_t interface_number = 0;
inline constexpr std::uint8_t in_endpoint = 1;
inline constexpr std::uint8_t out_endpoint = 2;
// What one IN transfer asks for: a USB packet of the device.
constexpr std::size_t in_size(Device device) { return device == Device::cable ? 32 : 64; }

// How long each answer may take, as a calculator answers at once or not
// at all; WebUSB itself never gives up.
inline constexpr std::uint32_t answer_wait_ms = 2000;
// The titanium port: the pause after a variable's end of transmission is
// acknowledged, before the next variable, and the longest delay a busy
// calculator is waited for, however long it asks.
inline constexpr std::uint32_t between_variables_ms = 50;
inline constexpr std::uint32_t longest_delay_ms = 400;
// The cable: the data packet's 16-bit length holds 4 bytes more than the
// variable's data.
inline constexpr std::size_t cable_largest_data = 65531;
// A text's body, after its size and cursor words.
inline constexpr std::size_t cable_largest_text = cable_largest_data - 4;

// A variable to send, with its data as its file holds it (for a text: the
// size and cursor words, the body, the end byte and the tag), without the
// file's checksum.
struct Outgoing {
  std::string folder;  // in the calculator's characters, as the file's name fields
  std::string name;
  std::uint8_t type = text_type;
  std::string data;
};

// What the calculator listed: a folder (`folder_type`, no name), then the
// variables in it.
inline constexpr std::uint8_t folder_type = 0x1F;
struct Listed {
  std::string folder;
  std::string name;
  std::uint8_t type = 0;
  std::uint32_t size = 0;  // of its data
  bool locked = false;
  bool archived = false;
};

// The cable: libticalcs2's pause after each variable received.
inline constexpr std::uint32_t after_receiving_ms = 250;

// `sent` also stands for a listing and receiving that went to the end.
// `asking`: nothing was sent, as the calculator holds variables of the
// same names (the sending's `clashes`): the page asks whether to replace
// them.
enum class State : std::uint8_t { running, sent, failed, asking };

// A variable sent in no folder goes to the calculator's current folder:
// main, unless the student changed it there.
inline constexpr std::string_view current_folder = "main";

// A variable to send, and the one of the same folder and name listed.
struct Clash {
  std::string name;  // as sent, "folder\name"
  Listed listed;
};

// What to do next: wait `pause_ms`, make the OUT transfers, in order (an
// empty one is a zero-length packet); then, while running, wait at most
// `wait_ms` for an IN transfer of `in_size(device)` bytes.
struct Step {
  std::uint32_t pause_ms = 0;
  std::vector<std::string> out;
  State state = State::running;
  std::uint32_t wait_ms = 0;
  std::size_t acknowledged = 0;  // bytes of the variables' data the calculator took
  std::size_t total = 0;
  std::string problem;  // why it failed, in the page's words
};

// Where a sending stands. Plain data; only the functions below change it.
struct Sending {
  Device device = Device::titanium_port;
  Model model = Model::ti89;
  std::vector<Outgoing> variables;
  // Sending lists first: a clash sends nothing, unless `replace` (below);
  // then all but the locked or archived ones are sent (those stay here).
  std::vector<Clash> clashes;

  // Within: the packets still to exchange, the bytes received that are not
  // yet a whole packet, and what is under way.
  struct Action {
    enum class Kind : std::uint8_t {
      size_request,  // titanium port: ask for a raw packet size, read the grant
      send_virtual,  // titanium port: a virtual packet, each raw part acknowledged
      expect_virtual,
      send_packet,  // cable: a packet, acknowledged
      expect_cts,
      send_ack,
      expect_ready,
      pause,  // between two variables
      // Receiving: titanium port, headers until the end of the listing;
      // cable, a variable's header, a data packet (`type`: what it holds),
      // the end of transmission (or, from a TI-92, "continue").
      expect_listing,
      expect_header,
      expect_data,
      expect_end,
      listed,  // the listing is whole: the variables to receive are asked for
    } kind;
    std::uint16_t type = 0;  // of a virtual packet
    std::string bytes;       // what it sends
    std::size_t variable = 0;
    bool contents = false;  // carries the variable's data: counts as progress
  };
  std::vector<Action> script;
  // Receiving: what was listed, and whether every text listed is received
  // too (into `variables`, each with its data).
  bool receiving = false;
  bool all_texts = false;
  bool replace = false;  // sending: the clashes are replaced
  bool listed = false;   // the listing is whole
  // Through the cable: 0x88 answered, and the listing tells a TI-92 Plus
  // from a Voyage 200 (no model chosen was one).
  bool guess_layout = false;
  std::vector<Listed> listing;
  std::vector<std::string> too_big;  // through the cable: never asked for, "folder\name" each
  // Through the cable, when 0x88 answered: why the model taken is.
  std::string layout;
  std::vector<std::size_t> starts{0};  // where each variable's data starts in all, and the end
  std::size_t at = 0;
  std::string received;
  std::uint32_t granted = 0;
  std::string outgoing;        // the virtual packet being sent, header and data
  std::size_t offset = 0;      // how much of it has gone
  bool last_sent = false;      // its last raw part has gone
  std::string virtual_packet;  // being received
  std::size_t acknowledged = 0;
  std::size_t retries = 0;
  State state = State::running;
  std::string problem;
};

// Starts sending `variables` for `model` through `device`, after reading
// the calculator's listing in the same connection: where it holds a
// variable of the same folder and name (letters in either case, as the
// calculator compares them), nothing is sent and the sending ends
// `asking`, unless `replace`. A model the device cannot reach fails at
// once.
Sending start_sending(Device device, Model model, std::vector<Outgoing> variables,
                      bool replace = false);

// Starts reading the calculator's listing, then receiving the variables
// `wanted` (folder, name and type; no data), and every text listed when
// `all_texts`, in one connection. Each variable received is in
// `variables`, with its data.
Sending start_receiving(Device device, Model model, std::vector<Outgoing> wanted,
                        bool all_texts = false);

// The first transfers to make.
Step first_step(Sending& sending);

// What the device sent in an IN transfer.
Step received(Sending& sending, std::string_view bytes);

// The wait ran out with nothing received.
Step timed_out(Sending& sending);

// The device went away (unplugged), or the student cancelled; or a
// transfer failed otherwise (a stall that clearing the halt did not cure).
Step disconnected(Sending& sending);
Step transfer_failed(Sending& sending);
Step cancelled(Sending& sending);

// What the page says when all was sent: "Sent main\notes to the TI-89
// Titanium"; or received: "Got main\notes from the TI-89 Titanium".
std::string sent_message(const Sending& sending);

// The variables of a calculator file of the family, ready to send; empty
// when `file` is not one.
std::vector<Outgoing> variables_of_file(std::string_view file, std::string_view file_name);

}  // namespace wexal::ti89::link
