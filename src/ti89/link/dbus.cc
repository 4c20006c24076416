#include "ti89/link/dbus.h"

#include <cstddef>
#include <utility>

#include "ti89/byte_order.h"
#include "ti89/link/common.h"

namespace wexal::ti89::link {

bool carries_data(std::uint8_t code) {
  return code == command::var || code == command::xdp || code == command::skp ||
         code == command::rts;
}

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

std::string cable_packet(Model model, std::uint8_t code, std::string_view data) {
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

namespace {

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

}  // namespace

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

}  // namespace wexal::ti89::link
