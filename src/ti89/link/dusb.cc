/*
 * Puts together what is sent through the titanium port and reads what comes back, always against
 * the script's current action. titanium_received cuts the bytes in sending.received into whole raw
 * packets, and titanium_packet handles each by the action's kind. A raw acknowledgement lets
 * send_next_part go on with sending.outgoing, while the parts of an answer gather in
 * sending.virtual_packet until virtual_answer can read it whole. When an action is met, sending.at
 * moves on and run carries the script to its next wait. outgoing, offset and granted have to be
 * set before send_next_part is called.
 */
#include "ti89/link/dusb.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "ti89/byte_order.h"
#include "ti89/link/common.h"

namespace wexal::ti89::link {

// The size counts the payload alone, not the 5 bytes before it: an acknowledgement is 00 00 00 02
// 05 E0 00.
std::string raw_packet(std::uint8_t type, std::string_view payload) {
  return long_be(size_of(payload)) + static_cast<char>(type) + std::string(payload);
}

// The length goes into a single byte, so a folder or name must not be longer than 255. Folder
// "main" and name "f" give 04 "main" 00 01 "f" 00; without a folder, the first part is just 00.
std::string name_fields(const Outgoing& variable) {
  std::string data;
  for (const std::string* field : {&variable.folder, &variable.name}) {
    data += static_cast<char>(field->size());
    if (!field->empty()) {
      data += *field + '\0';
    }
  }
  return data;
}

std::string request_to_send(const Outgoing& variable) {
  std::string data = name_fields(variable);
  data += long_be(size_of(variable.data));
  data += '\x01';
  // The number of attributes below, each an id (2), a size (2) and its value: it must change with
  // them.
  data += word_be(4);
  // These literals hold zeros, so their lengths are given: without the 7, the string would end at
  // its first byte and be empty.
  data += std::string("\x00\x02\x00\x04\xF0\x0C\x00", 7) + static_cast<char>(variable.type);
  data += std::string("\x00\x03\x00\x01\x00", 5);
  data += std::string("\x00\x08\x00\x04\x00\x00\x00\x00", 8);
  data += std::string("\x00\x41\x00\x01\x00", 5);
  return data;
}

std::string dir_request() {
  // The first four bytes count the six two-byte ids after them; another id changes both that count
  // and the length 16.
  return std::string("\x00\x00\x00\x06\x00\x02\x00\x03\x00\x05\x00\x01\x00\x41\x00\x42", 16) +
         std::string("\x00\x01\x00\x01\x00\x01\x01", 7);
}

std::string var_request(const Outgoing& variable) {
  std::string data = name_fields(variable);
  data += std::string("\x01\xFF\xFF\xFF\xFF", 5);
  // A count of three, then three ids of two bytes each.
  data += std::string("\x00\x03\x00\x03\x00\x08\x00\x41", 8);
  data += std::string("\x00\x01\x00\x11\x00\x04\xF0\x0C\x00", 9) + static_cast<char>(variable.type);
  data += std::string("\x00\x00", 2);
  return data;
}

std::uint32_t contents_size_request(std::size_t data_size) {
  // Made even before the clamp, and as both bounds are even the result is too: 12,355 bytes give
  // 1235, then 1234; 301 give 30, raised to 58; 20,001 give 2000, lowered to 1024.
  return std::clamp<std::uint32_t>(static_cast<std::uint32_t>(data_size / 10) & ~1U, 58, 1024);
}

void send_next_part(Sending& sending, Step& step) {
  const std::string& packet = sending.outgoing;
  const std::size_t from = sending.offset;
  const std::size_t left = packet.size() - from;
  // Only a first part that fills the grant exactly may be the last. With 1023 granted, a packet of
  // 1023 bytes goes as one last part, but one of 2046 goes as two full parts and an empty last
  // one.
  const bool last = from == 0 ? left <= sending.granted : left < sending.granted;
  const std::size_t size = last ? left : sending.granted;
  step.out.push_back(raw_packet(last ? raw::last : raw::more, packet.substr(from, size)));
  // The 6 is the virtual header that run puts in front, the 5 the raw header. With 1023 granted, a
  // packet of 1146 bytes has 1140 of data and a last part of 123: 5 + 123 = 128 fills two USB
  // packets, so an empty transfer follows.
  if (last && packet.size() - 6 > raw::needs_zero_length_after &&
      (5 + size) % raw::usb_packet == 0) {
    step.out.emplace_back();
  }
  sending.offset += size;
  sending.last_sent = last;
}

namespace {

// The titanium port's error codes about the calculator itself, whatever
// was asked; "" for the others.
std::string calculator_state(std::uint16_t code) {
  switch (code) {
    case 0x0011:
    case 0x0034:
      return "The calculator is busy: go to its HOME screen (press HOME, and leave any "
             "program, menu or dialog), then send again.";
    case 0x002B:
      return "The calculator's batteries are low: change them, then send again.";
    default:
      return "";
  }
}

// The titanium port's error codes, each in words the student can act on.
std::string calculator_error(const Sending& sending, std::size_t variable, std::uint16_t code) {
  const std::string name = full_name(sending.variables.at(variable));
  if (std::string state = calculator_state(code); !state.empty()) {
    return state;
  }
  switch (code) {
    case 0x000C:
      return "The calculator's memory is full: there is no room for " + name +
             ". Delete or archive some variables on it, then send again.";
    case 0x0012:
    case 0x0006:
      // 0x0006 stands for an archived variable, 0x0012 for a locked one; the flag tells which.
      return cannot_replace(name, code == 0x0006) + ".";
    case 0x0004:
    case 0x000D:
    case 0x000E:
      return not_a_name(name);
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

// Receiving, or a sending's listing: busy or low batteries, whatever
// was asked; else the listing
// refused, or the variable asked for not there.
std::string receiving_error(const Sending& sending, const Sending::Action& action,
                            std::uint16_t code) {
  if (std::string state = calculator_state(code); !state.empty()) {
    return state;
  }
  return action.kind == Kind::expect_listing ? listing_refused(code, 4)
                                             : gone(sending, action.variable);
}

// Bytes of the contents acknowledged so far, the virtual packet's header
// not counted.
std::size_t contents_acknowledged(const Sending& sending) {
  // The test keeps the unsigned subtraction from wrapping for a packet that is all header. After a
  // first part of 1023 bytes, 1017 count.
  return sending.offset > 6 ? sending.offset - 6 : 0;
}

// A header of the listing: folder and name as they are sent, then the
// attributes, each id (2), 0 when known (then its size (2) and value).
// Empty when it does not read as one.
std::optional<Listed> read_header(std::string_view data) {
  Listed entry;
  std::size_t at = 0;
  for (std::string* field : {&entry.folder, &entry.name}) {
    if (at >= data.size()) {
      return std::nullopt;
    }
    const std::size_t length = static_cast<unsigned char>(data[at]);
    *field = std::string(data.substr(std::min(at + 1, data.size()), length));
    // A field with text also takes its length byte and closing zero: length 4 moves on by 6, an
    // empty field by 1. A field cut short leaves `at` past the end, which the next check catches.
    at += length == 0 ? 1 : length + 2;
  }
  if (at + 2 > data.size()) {
    return std::nullopt;
  }
  const std::size_t count = get_word_be(data, at);
  at += 2;
  for (std::size_t i = 0; i < count; ++i) {
    if (at + 3 > data.size()) {
      return std::nullopt;
    }
    const std::uint16_t id = get_word_be(data, at);
    const bool known = data[at + 2] == '\0';
    at += 3;
    if (!known) {
      continue;
    }
    // The first test must stay first: it makes sure the size word is there before the second reads
    // it.
    if (at + 2 > data.size() || at + 2 + get_word_be(data, at) > data.size()) {
      return std::nullopt;
    }
    const std::string_view value = data.substr(at + 2, get_word_be(data, at));
    at += 2 + value.size();
    // An attribute counts only with the size expected of it; others are stepped over and leave the
    // entry's field as it was. The type is the last of four bytes, as in request_to_send.
    if (id == 0x0002 && value.size() == 4) {
      entry.type = static_cast<std::uint8_t>(value[3]);
    } else if (id == 0x0001 && value.size() == 4) {
      entry.size = get_long_be(value, 0);
    } else if (id == 0x0003 && !value.empty()) {
      entry.archived = value[0] != '\0';
    } else if (id == 0x0041 && !value.empty()) {
      entry.locked = value[0] != '\0';
    }
  }
  return entry;
}

// The titanium port: the listing, header by header until its end.
Step listing_answer(Sending& sending, std::uint16_t got, std::string_view data, Step step) {
  if (got == virtual_type::end) {
    ++sending.at;
    return run(sending, std::move(step));
  }
  const std::optional<Listed> entry =
      got == virtual_type::var_header ? read_header(data) : std::nullopt;
  if (!entry) {
    return fail(sending, strange("an unexpected answer"));
  }
  sending.listing.push_back(*entry);
  if (entry->type == folder_type) {
    sending.listing.back().name.clear();
  }
  // sending.at stays where it is, so the next header comes to this same action, until the end
  // packet moves it on.
  step.wait_ms = answer_wait_ms;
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
  // Queued before anything run may add, so the acknowledgement goes out ahead of the script's next
  // packet.
  step.out.push_back(raw_packet(raw::ack, raw::ack_payload));
  if (type == raw::more) {
    if (sending.receiving && action.contents) {
      received_so_far(sending, action.variable,
                      sending.virtual_packet.size() > 6 ? sending.virtual_packet.size() - 6 : 0);
    }
    step.wait_ms = answer_wait_ms;
    return step;
  }
  // Emptied here because after a delay or a listing's header the same action goes on, and the next
  // virtual packet must start from nothing.
  const std::string packet = std::exchange(sending.virtual_packet, {});
  // The length is tested first, so that the size field can be read and the subtraction cannot
  // wrap.
  if (packet.size() < 6 || get_long_be(packet, 0) != packet.size() - 6) {
    return fail(sending, strange("a packet of the wrong size"));
  }
  const auto got = get_word_be(packet, 4);
  const std::string_view data = std::string_view(packet).substr(6);
  if (got == virtual_type::delay_ack && data.size() == 4) {
    // The calculator is busy: the answer comes after the delay it gave (in
    // microseconds), however long that is, then the usual wait.
    step.wait_ms = std::min(get_long_be(data, 0) / 1000, longest_delay_ms) + answer_wait_ms;
    // The action stays current, since its real answer is still to come. A delay of 2,500,000 gives
    // 2500 ms plus the usual wait, if longest_delay_ms allows that much.
    return step;
  }
  if (got == virtual_type::error && data.size() >= 2) {
    const std::uint16_t code = get_word_be(data, 0);
    // calculator_error looks up a variable at once, and a listing is not about one, so its errors
    // go to receiving_error even in a sending.
    return fail(sending, sending.receiving || action.kind == Kind::expect_listing
                             ? receiving_error(sending, action, code)
                             : calculator_error(sending, action.variable, code));
  }
  if (action.kind == Kind::expect_listing) {
    return listing_answer(sending, got, data, std::move(step));
  }
  if (got != action.type) {
    return fail(sending, strange("an unexpected answer"));
  }
  if (sending.receiving && action.contents) {
    // `data` only views the local packet, so the contents are copied out before it goes.
    sending.variables.at(action.variable).data = std::string(data);
    received_so_far(sending, action.variable, data.size());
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
      // A payload of any other length counts as a grant of 0, which the next check refuses.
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
        // Takes effect from the next part on; what has gone out already stays counted in offset.
        sending.granted = asked;
        step.out.push_back(raw_packet(raw::size_granted, long_be(asked)));
        step.wait_ms = answer_wait_ms;
        return progressed(sending, std::move(step));
      }
      if (type != raw::ack || payload != raw::ack_payload) {
        return fail(sending, strange("a wrong acknowledgement"));
      }
      // Has to come before send_next_part, which moves offset past bytes not yet acknowledged.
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
    case Kind::expect_listing:
      return virtual_answer(sending, type, payload);
    default:
      return fail(sending, strange("a packet out of turn"));
  }
}

}  // namespace

Step titanium_received(Sending& sending) {
  Step step;
  // The state is looked at again for each packet, as the one before may have ended the sending.
  // Five bytes are the least that hold a size and a type.
  while (sending.state == State::running && sending.received.size() >= 5) {
    const std::uint32_t size = get_long_be(sending.received, 0);
    // Checked before waiting for the payload, or a senseless size would keep bytes gathering for a
    // packet that never becomes whole.
    if (size > raw::session_size) {
      return fail(sending, strange("a packet too long"));
    }
    // What is there stays in sending.received for the next call: of 10 bytes that begin with a
    // 7-byte acknowledgement, 3 are kept.
    if (sending.received.size() < 5 + std::size_t{size}) {
      break;
    }
    const auto type = static_cast<std::uint8_t>(sending.received[4]);
    const std::string payload = sending.received.substr(5, size);
    // The payload was copied first, because titanium_packet gets a view that erasing would upset.
    sending.received.erase(0, 5 + std::size_t{size});
    add(step, titanium_packet(sending, type, payload));
  }
  return after_packets(sending, std::move(step));
}

}  // namespace wexal::ti89::link
