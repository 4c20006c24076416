#include "ti89/link/link.h"

#include <algorithm>
#include <utility>

#include "ti89/byte_order.h"
#include "ti89/file_reader.h"

namespace wexal::ti89::link {
namespace {

using Kind = Sending::Action::Kind;

// Packets are put together byte by byte, in each field's own order.
std::string word_be(std::uint32_t value) {
  std::string out;
  put_word_be(out, static_cast<std::uint16_t>(value));
  return out;
}

std::string long_be(std::uint32_t value) {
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
  return (static_cast<std::uint32_t>(get_word_be(in, at)) << 16U) | get_word_be(in, at + 2);
}

std::uint32_t size_of(std::string_view bytes) { return static_cast<std::uint32_t>(bytes.size()); }

std::string full_name(const Outgoing& variable) {
  return variable.folder.empty() ? variable.name : variable.folder + "\\" + variable.name;
}

// The titanium port: raw packets are size (4, big-endian), type, payload;
// they carry virtual packets: size (4), type (2), data.
namespace raw {
constexpr std::uint8_t size_request = 1;
constexpr std::uint8_t size_granted = 2;
constexpr std::uint8_t more = 3;
constexpr std::uint8_t last = 4;
constexpr std::uint8_t ack = 5;
constexpr std::string_view ack_payload{"\xE0\x00", 2};
constexpr std::uint32_t session_size = 1024;
// The most a raw packet carries, whatever is granted, and the least that
// carries a virtual packet's header.
constexpr std::uint32_t largest_payload = 1023;
constexpr std::uint32_t smallest_grant = 7;
// A virtual packet with more data than this whose last raw packet fills
// whole USB packets is followed by a zero-length packet, or the calculator
// waits.
constexpr std::size_t needs_zero_length_after = 1076;
constexpr std::size_t usb_packet = 64;
}  // namespace raw

namespace virtual_type {
constexpr std::uint16_t ping = 0x0001;
constexpr std::uint16_t mode_ack = 0x0012;
constexpr std::uint16_t request_to_send = 0x000B;
constexpr std::uint16_t contents = 0x000D;
constexpr std::uint16_t data_ack = 0xAA00;
constexpr std::uint16_t delay_ack = 0xBB00;
constexpr std::uint16_t end = 0xDD00;
constexpr std::uint16_t error = 0xEE00;
}  // namespace virtual_type

std::string raw_packet(std::uint8_t type, std::string_view payload) {
  return long_be(size_of(payload)) + static_cast<char>(type) + std::string(payload);
}

// Folder and name, each with its length before and a zero after (an
// empty folder is its length alone); the size; then the attributes: the
// type, not archived, a word of zeros, not locked.
std::string request_to_send(const Outgoing& variable) {
  std::string data;
  for (const std::string* field : {&variable.folder, &variable.name}) {
    data += static_cast<char>(field->size());
    if (!field->empty()) {
      data += *field + '\0';
    }
  }
  data += long_be(size_of(variable.data));
  data += '\x01';
  data += word_be(4);
  data += std::string("\x00\x02\x00\x04\xF0\x0C\x00", 7) + static_cast<char>(variable.type);
  data += std::string("\x00\x03\x00\x01\x00", 5);
  data += std::string("\x00\x08\x00\x04\x00\x00\x00\x00", 8);
  data += std::string("\x00\x41\x00\x01\x00", 5);
  return data;
}

// The raw packet size asked for before a variable's contents, as
// libticalcs2 asks: none (the session's stands) for data of an even size;
// else a tenth of the size, even, within 58 and 1024.
std::uint32_t contents_size_request(std::size_t data_size) {
  return std::clamp<std::uint32_t>(static_cast<std::uint32_t>(data_size / 10) & ~1U, 58, 1024);
}

void add_titanium_script(Sending& sending) {
  const std::string ping("\x00\x03\x00\x01\x00\x00\x00\x00\x07\xD0", 10);
  const auto set_mode = [&](std::uint32_t size) {
    sending.script.push_back({Kind::size_request, 0, long_be(size)});
    sending.script.push_back({Kind::send_virtual, virtual_type::ping, ping});
    sending.script.push_back({Kind::expect_virtual, virtual_type::mode_ack, {}});
  };
  set_mode(raw::session_size);
  for (std::size_t i = 0; i < sending.variables.size(); ++i) {
    const Outgoing& variable = sending.variables[i];
    const bool even = variable.data.size() % 2 == 0;
    if (even) {
      set_mode(raw::session_size);
    }
    sending.script.push_back(
        {Kind::send_virtual, virtual_type::request_to_send, request_to_send(variable), i});
    sending.script.push_back({Kind::expect_virtual, virtual_type::data_ack, {}, i});
    if (!even) {
      sending.script.push_back(
          {Kind::size_request, 0, long_be(contents_size_request(variable.data.size())), i});
    }
    sending.script.push_back({Kind::send_virtual, virtual_type::contents, variable.data, i, true});
    sending.script.push_back({Kind::expect_virtual, virtual_type::data_ack, {}, i});
    sending.script.push_back({Kind::send_virtual, virtual_type::end, {}, i});
    if (i + 1 < sending.variables.size()) {
      sending.script.push_back({Kind::pause, 0, {}, i});
    }
  }
}

// The cable: machine ID, command, length (2, little-endian), then for
// commands with data the data and its 16-bit sum (little-endian).
namespace command {
constexpr std::uint8_t var = 0x06;
constexpr std::uint8_t cts = 0x09;
constexpr std::uint8_t xdp = 0x15;
constexpr std::uint8_t skp = 0x36;
constexpr std::uint8_t ack = 0x56;
constexpr std::uint8_t err = 0x5A;
constexpr std::uint8_t rdy = 0x68;
constexpr std::uint8_t eot = 0x92;
constexpr std::uint8_t rts = 0xC9;
}  // namespace command

bool carries_data(std::uint8_t code) {
  return code == command::var || code == command::xdp || code == command::skp ||
         code == command::rts;
}

// Who is who on the cable: the computer talks to a TI-92 as 0x09, to the
// rest as 0x08; each calculator answers with its own.
std::uint8_t host_id(Model model) { return model == Model::ti92 ? 0x09 : 0x08; }

std::uint8_t calculator_id(Model model) {
  switch (model) {
    case Model::ti89:
      return 0x98;
    case Model::ti92p:
    case Model::v200:
      return 0x88;
    case Model::ti92:
      return 0x89;
  }
  return 0;
}

std::string cable_packet(Model model, std::uint8_t code, std::string_view data = {}) {
  std::string packet = {static_cast<char>(host_id(model)), static_cast<char>(code)};
  packet += word_le(size_of(data));
  if (carries_data(code)) {
    std::uint32_t sum = 0;
    for (const char byte : data) {
      sum += static_cast<unsigned char>(byte);
    }
    packet += std::string(data) + word_le(sum & 0xFFFF);
  }
  return packet;
}

void add_cable_script(Sending& sending) {
  const Model model = sending.model;
  sending.script.push_back({Kind::expect_ready, 0, cable_packet(model, command::rdy)});
  for (std::size_t i = 0; i < sending.variables.size(); ++i) {
    const Outgoing& variable = sending.variables[i];
    // size, type, name length, "folder\name"; a TI-92 takes it as a VAR,
    // with no zero after the name.
    const std::string name = full_name(variable);
    std::string header = long_le(size_of(variable.data)) + static_cast<char>(variable.type) +
                         static_cast<char>(name.size()) + name;
    if (model != Model::ti92) {
      header += '\0';
    }
    sending.script.push_back(
        {Kind::send_packet, 0,
         cable_packet(model, model == Model::ti92 ? command::var : command::rts, header), i});
    sending.script.push_back({Kind::expect_cts, 0, {}, i});
    sending.script.push_back({Kind::send_ack, 0, cable_packet(model, command::ack), i});
    sending.script.push_back(
        {Kind::send_packet, 0,
         cable_packet(model, command::xdp, std::string(4, '\0') + variable.data), i, true});
    sending.script.push_back({Kind::send_packet, 0, cable_packet(model, command::eot), i});
  }
}

// What the page says when the other end is not the calculator the notes
// are written for.
std::string other_model(std::string_view answered, Model model) {
  return "A " + std::string(answered) + " answered, but this is written for the " +
         std::string(model_info(model).name) + ": choose " + std::string(answered) +
         " as the calculator, then send again.";
}

std::string_view answered_on_cable(std::uint8_t id) {
  switch (id) {
    case 0x98:
      return "TI-89 or TI-89 Titanium";
    case 0x88:
      return "TI-92 Plus or Voyage 200";
    case 0x89:
      return "TI-92";
    default:
      return "";
  }
}

std::string strange(std::string_view what) {
  return "The calculator's answer was not what it should be (" + std::string(what) +
         "): try again; if it happens again, unplug the cable, plug it in, and send again.";
}

std::string hex_word(std::uint32_t value, int digits) {
  constexpr std::string_view hex = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    text += hex[(value >> static_cast<unsigned>(shift)) & 0xFU];
  }
  return text;
}

std::string not_a_name(const std::string& name) {
  return "The calculator does not take " + name +
         " as a name: choose another folder or variable name, then send again.";
}

// The titanium port's error codes, each in words the student can act on.
std::string calculator_error(const Sending& sending, std::size_t variable, std::uint16_t code) {
  const std::string name = full_name(sending.variables.at(variable));
  switch (code) {
    case 0x000C:
      return "The calculator's memory is full: there is no room for " + name +
             ". Delete or archive some variables on it, then send again.";
    case 0x0012:
      return name +
             " is locked on the calculator and cannot be replaced: unlock it there (or "
             "delete it), then send again.";
    case 0x0006:
      return name +
             " is archived on the calculator and cannot be replaced: unarchive it there "
             "(or delete it), then send again.";
    case 0x0004:
    case 0x000D:
    case 0x000E:
      return not_a_name(name);
    case 0x0011:
    case 0x0034:
      return "The calculator is busy: go to its HOME screen (press HOME, and leave any "
             "program, menu or dialog), then send again.";
    case 0x002B:
      return "The calculator's batteries are low: change them, then send again.";
    case 0x0008:
      return name +
             " was damaged on the way: check that the cable is in firmly at both ends, "
             "then send again.";
    default:
      return "The calculator refused " + name +
             " with an error the calculator did not explain: code " + hex_word(code, 4) +
             ". Look at its screen, then send again.";
  }
}

// The cable's refusals (SKP), by the reason in their first data byte.
std::string cable_refusal(const Sending& sending, std::size_t variable, std::uint8_t reason) {
  const std::string name = full_name(sending.variables.at(variable));
  switch (reason) {
    case 0x1E:
      return name +
             " is locked or archived on the calculator and cannot be replaced: unlock "
             "or unarchive it there (or delete it), then send again.";
    case 0x25:
      return not_a_name(name);
    case 0x24:
      return "The calculator's system version does not take " + name +
             " this way: update its system, or send the download with TI Connect.";
    default:
      return "The calculator refused " + name + " (code " + hex_word(reason, 2) +
             ") without saying why: its screen may say (its memory may be full). Then send "
             "again.";
  }
}

std::string damaged(const Sending& sending, std::size_t variable) {
  return full_name(sending.variables.at(variable)) +
         " was damaged on the way (a checksum error), again and again: check that the cable "
         "is in firmly at both ends, then send again.";
}

// Bytes of data of the variables before the one at `index`.
std::size_t sent_before(const Sending& sending, std::size_t index) {
  return sending.starts.at(index);
}

// The step, with where the sending stands: its state and its progress.
Step progressed(const Sending& sending, Step step) {
  step.state = sending.state;
  step.acknowledged = sending.acknowledged;
  step.total = sending.starts.back();
  return step;
}

Step fail(Sending& sending, std::string problem) {
  sending.state = State::failed;
  sending.problem = std::move(problem);
  Step step;
  step.problem = sending.problem;
  return progressed(sending, std::move(step));
}

const Sending::Action& current(const Sending& sending) { return sending.script.at(sending.at); }

// Runs the script from where it stands until it waits for the device.
Step run(Sending& sending, Step step = {});

// The titanium port's virtual packet being sent, in raw parts of the size
// granted: one, when it fits; else full parts, then the rest as the last,
// empty when the full parts took it all.
void send_next_part(Sending& sending, Step& step) {
  const std::string& packet = sending.outgoing;
  const std::size_t from = sending.offset;
  const std::size_t left = packet.size() - from;
  const bool last = from == 0 ? left <= sending.granted : left < sending.granted;
  const std::size_t size = last ? left : sending.granted;
  step.out.push_back(raw_packet(last ? raw::last : raw::more, packet.substr(from, size)));
  if (last && packet.size() - 6 > raw::needs_zero_length_after &&
      (5 + size) % raw::usb_packet == 0) {
    step.out.emplace_back();
  }
  sending.offset += size;
  sending.last_sent = last;
}

// Bytes of the contents acknowledged so far, the virtual packet's header
// not counted.
std::size_t contents_acknowledged(const Sending& sending) {
  return sending.offset > 6 ? sending.offset - 6 : 0;
}

Step run(Sending& sending, Step step) {
  while (sending.state == State::running && sending.at < sending.script.size()) {
    const Sending::Action& action = current(sending);
    switch (action.kind) {
      case Kind::size_request:
        step.out.push_back(raw_packet(raw::size_request, action.bytes));
        break;
      case Kind::send_virtual:
        sending.outgoing = long_be(size_of(action.bytes)) + word_be(action.type) + action.bytes;
        sending.offset = 0;
        send_next_part(sending, step);
        break;
      case Kind::expect_virtual:
        sending.virtual_packet.clear();
        break;
      case Kind::expect_ready:
      case Kind::send_packet:
        sending.retries = 0;
        step.out.push_back(action.bytes);
        break;
      case Kind::expect_cts:
        break;
      case Kind::send_ack:
        step.out.push_back(action.bytes);
        ++sending.at;
        continue;
      case Kind::pause:
        // Reached once the end of transmission is acknowledged, with
        // nothing to send before the pause.
        step.pause_ms = between_variables_ms;
        ++sending.at;
        continue;
    }
    step.wait_ms = answer_wait_ms;
    break;
  }
  if (sending.state == State::running && sending.at == sending.script.size()) {
    sending.state = State::sent;
  }
  return progressed(sending, std::move(step));
}

// The titanium port: a raw part of the calculator's virtual packet, each
// acknowledged; the whole packet is the answer awaited, a delay, or an
// error.
Step virtual_answer(Sending& sending, std::uint8_t type, std::string_view payload) {
  const Sending::Action& action = current(sending);
  Step step;
  if (type != raw::more && type != raw::last) {
    return fail(sending, strange("a packet out of turn"));
  }
  sending.virtual_packet += payload;
  step.out.push_back(raw_packet(raw::ack, raw::ack_payload));
  if (type == raw::more) {
    step.wait_ms = answer_wait_ms;
    return step;
  }
  const std::string packet = std::exchange(sending.virtual_packet, {});
  if (packet.size() < 6 || get_long_be(packet, 0) != packet.size() - 6) {
    return fail(sending, strange("a packet of the wrong size"));
  }
  const auto got = get_word_be(packet, 4);
  const std::string_view data = std::string_view(packet).substr(6);
  if (got == virtual_type::delay_ack && data.size() == 4) {
    // The calculator is busy: the answer comes after the delay it gave (in
    // microseconds), however long that is, then the usual wait.
    step.wait_ms = std::min(get_long_be(data, 0) / 1000, longest_delay_ms) + answer_wait_ms;
    return step;
  }
  if (got == virtual_type::error && data.size() >= 2) {
    return fail(sending, calculator_error(sending, action.variable, get_word_be(data, 0)));
  }
  if (got != action.type) {
    return fail(sending, strange("an unexpected answer"));
  }
  ++sending.at;
  return run(sending, std::move(step));
}

// The titanium port: one whole raw packet from the calculator.
Step titanium_packet(Sending& sending, std::uint8_t type, std::string_view payload) {
  const Sending::Action& action = current(sending);
  Step step;
  switch (action.kind) {
    case Kind::size_request: {
      const std::uint32_t granted = payload.size() == 4 ? get_long_be(payload, 0) : 0;
      if (type != raw::size_granted || granted < raw::smallest_grant) {
        return fail(sending, strange("no packet size granted"));
      }
      // Whatever was asked, the grant stands, up to what a raw packet holds.
      sending.granted = std::min(granted, raw::largest_payload);
      ++sending.at;
      return run(sending, std::move(step));
    }
    case Kind::send_virtual:
      if (type == raw::size_request && payload.size() == 4) {
        // The calculator asks for its own packet size: it is given, and
        // the acknowledgement still comes.
        const std::uint32_t asked = std::min(get_long_be(payload, 0), raw::largest_payload);
        if (asked < raw::smallest_grant) {
          return fail(sending, strange("a packet size too small"));
        }
        sending.granted = asked;
        step.out.push_back(raw_packet(raw::size_granted, long_be(asked)));
        step.wait_ms = answer_wait_ms;
        return progressed(sending, std::move(step));
      }
      if (type != raw::ack || payload != raw::ack_payload) {
        return fail(sending, strange("a wrong acknowledgement"));
      }
      if (action.contents) {
        sending.acknowledged =
            sent_before(sending, action.variable) + contents_acknowledged(sending);
      }
      if (!sending.last_sent) {
        send_next_part(sending, step);
        step.wait_ms = answer_wait_ms;
        return progressed(sending, std::move(step));
      }
      ++sending.at;
      return run(sending, std::move(step));
    case Kind::expect_virtual:
      return virtual_answer(sending, type, payload);
    default:
      return fail(sending, strange("a packet out of turn"));
  }
}

// Whole packets from the device, each answered in turn: all their
// transfers go out together, and the last wait stands.
void add(Step& step, Step next) {
  // A pause comes only with the packet that ends a variable, which needs
  // no answer: nothing is sent before it.
  step.pause_ms = std::max(step.pause_ms, next.pause_ms);
  step.out.insert(step.out.end(), next.out.begin(), next.out.end());
  step.wait_ms = next.wait_ms;
  step.problem = next.problem;
}

// After the whole packets received: while running, a wait, also when a
// packet is not whole yet.
Step after_packets(const Sending& sending, Step step) {
  if (sending.state == State::running && step.wait_ms == 0) {
    step.wait_ms = answer_wait_ms;
  }
  return progressed(sending, std::move(step));
}

Step titanium_received(Sending& sending) {
  Step step;
  while (sending.state == State::running && sending.received.size() >= 5) {
    const std::uint32_t size = get_long_be(sending.received, 0);
    if (size > raw::session_size) {
      return fail(sending, strange("a packet too long"));
    }
    if (sending.received.size() < 5 + std::size_t{size}) {
      break;
    }
    const auto type = static_cast<std::uint8_t>(sending.received[4]);
    const std::string payload = sending.received.substr(5, size);
    sending.received.erase(0, 5 + std::size_t{size});
    add(step, titanium_packet(sending, type, payload));
  }
  return after_packets(sending, std::move(step));
}

// The answer to "are you ready?": who answered, and whether it is.
Step cable_ready(Sending& sending, std::uint8_t id, std::uint8_t code, std::uint16_t status) {
  if (code != command::ack) {
    return fail(sending, strange("no acknowledgement"));
  }
  if (id != calculator_id(sending.model)) {
    const std::string_view answered = answered_on_cable(id);
    return fail(sending, answered.empty() ? strange("an unknown calculator")
                                          : other_model(answered, sending.model));
  }
  if ((status & 1U) != 0) {
    return fail(sending,
                "The calculator is not ready: leave any program, menu or dialog and go to its "
                "home screen, then send again.");
  }
  ++sending.at;
  return run(sending);
}

// How many times a packet goes again after a checksum error.
constexpr std::size_t largest_retries = 3;

Step cable_packet_received(Sending& sending, std::string_view packet) {
  const auto id = static_cast<std::uint8_t>(packet[0]);
  const auto code = static_cast<std::uint8_t>(packet[1]);
  // Commands without data carry a status in their length.
  const std::uint16_t status = get_word_le(packet, 2);
  const std::string_view data = carries_data(code) ? packet.substr(4, packet.size() - 6) : "";
  const Sending::Action& action = current(sending);
  if (action.kind == Kind::expect_ready) {
    return cable_ready(sending, id, code, status);
  }
  if (id != calculator_id(sending.model)) {
    return fail(sending, strange("another machine's packet"));
  }
  if (code == command::skp &&
      (action.kind == Kind::send_packet || action.kind == Kind::expect_cts)) {
    return fail(sending, cable_refusal(sending, action.variable,
                                       data.empty() ? 0 : static_cast<std::uint8_t>(data[0])));
  }
  if (action.kind == Kind::send_packet) {
    if (code == command::err) {
      // A checksum error: the packet goes again, a few times.
      if (sending.retries == largest_retries) {
        return fail(sending, damaged(sending, action.variable));
      }
      ++sending.retries;
      Step step;
      step.out.push_back(action.bytes);
      step.wait_ms = answer_wait_ms;
      return progressed(sending, std::move(step));
    }
    if (code != command::ack) {
      return fail(sending, strange("a wrong acknowledgement"));
    }
    if (action.contents) {
      sending.acknowledged = sent_before(sending, action.variable + 1);
    }
    // The request to send is answered twice: acknowledged, then cleared.
    ++sending.at;
    return run(sending);
  }
  if (action.kind == Kind::expect_cts) {
    if (code != command::cts) {
      return fail(sending, strange("no clear to send"));
    }
    ++sending.at;
    return run(sending);
  }
  return fail(sending, strange("a packet out of turn"));
}

Step cable_received(Sending& sending) {
  Step step;
  while (sending.state == State::running && sending.received.size() >= 4) {
    const auto code = static_cast<std::uint8_t>(sending.received[1]);
    const std::uint32_t length = get_word_le(sending.received, 2);
    const std::size_t size = carries_data(code) ? 4 + std::size_t{length} + 2 : 4;
    if (sending.received.size() < size) {
      break;
    }
    const std::string packet = sending.received.substr(0, size);
    sending.received.erase(0, size);
    add(step, cable_packet_received(sending, packet));
  }
  return after_packets(sending, std::move(step));
}

}  // namespace

Sending start_sending(Device device, Model model, std::vector<Outgoing> variables) {
  Sending sending;
  sending.device = device;
  sending.model = model;
  sending.variables = std::move(variables);
  for (const Outgoing& variable : sending.variables) {
    sending.starts.push_back(sending.starts.back() + variable.data.size());
  }
  if (device == Device::titanium_port) {
    add_titanium_script(sending);
  } else {
    add_cable_script(sending);
  }
  return sending;
}

Step first_step(Sending& sending) {
  if (sending.device == Device::titanium_port && sending.model != Model::ti89) {
    return fail(sending, other_model("TI-89 Titanium", sending.model));
  }
  if (sending.device == Device::cable) {
    std::vector<std::string> big;
    for (const Outgoing& variable : sending.variables) {
      if (variable.data.size() > cable_largest_data) {
        big.push_back(full_name(variable));
      }
    }
    if (!big.empty()) {
      std::string names;
      for (const std::string& name : big) {
        names += (names.empty() ? "" : ", ") + name;
      }
      return fail(sending, "Nothing was sent: " + names + (big.size() == 1 ? " is" : " are") +
                               " too big for the link cable, which takes at most 65,531 bytes of "
                               "a variable. Split it, or send it through the TI-89 Titanium's "
                               "own USB port.");
    }
  }
  return run(sending);
}

Step received(Sending& sending, std::string_view bytes) {
  // A sending that ended, or never started here (the page's core was
  // started afresh meanwhile), takes nothing more.
  if (sending.state != State::running || sending.script.empty()) {
    return fail(sending, sending.problem.empty() ? "Sending stopped before the end: send again."
                                                 : sending.problem);
  }
  sending.received += bytes;
  return sending.device == Device::titanium_port ? titanium_received(sending)
                                                 : cable_received(sending);
}

Step timed_out(Sending& sending) {
  return fail(sending,
              "The calculator did not answer. Check that it is on and shows its home screen "
              "(not a program, a menu or a dialog), and that the cable is in firmly at both "
              "ends; then send again.");
}

Step disconnected(Sending& sending) {
  return fail(sending,
              "The calculator was unplugged while sending: plug it in again and send again.");
}

Step transfer_failed(Sending& sending) {
  return fail(sending,
              "The transfer failed. Send again; if it fails again, unplug the calculator, plug "
              "it in again, and send again.");
}

Step cancelled(Sending& sending) { return fail(sending, "Sending was cancelled."); }

std::string sent_message(const Sending& sending) {
  std::string names;
  for (std::size_t i = 0; i < sending.variables.size(); ++i) {
    names += i == 0 ? "" : i + 1 == sending.variables.size() ? " and " : ", ";
    names += full_name(sending.variables[i]);
  }
  return "Sent " + names + " to the " +
         (sending.device == Device::titanium_port ? std::string("TI-89 Titanium")
                                                  : std::string(model_info(sending.model).name));
}

std::vector<Outgoing> variables_of_file(std::string_view file, std::string_view file_name) {
  std::vector<Outgoing> variables;
  const std::optional<CalculatorFile> read = read_calculator_file(file, file_name);
  if (!read || !read->problem.empty()) {
    return variables;
  }
  for (const ReadVariable& one : read->variables) {
    variables.push_back({std::string(name_in(one.variable.folder)),
                         std::string(name_in(one.variable.name)), one.variable.type,
                         std::string(one.variable.data)});
  }
  return variables;
}

}  // namespace wexal::ti89::link
