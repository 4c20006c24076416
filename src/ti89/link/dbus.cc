/*
 * Speaks the cable's packet protocol by holding what the calculator sends against a script of
 * expected actions. cable_received cuts whole packets from sending.received, and
 * cable_packet_received matches each with the action at sending.at; its handlers store what came,
 * move `at` on and call run for the next actions. Listings lengthen the script while it runs, so
 * positions in it hold but references may not. The ready answer has to come first, since it may
 * change sending.model, on which IDs and entry sizes depend. Failures end in fail, which stops the
 * packet loop.
 */
#include "ti89/link/dbus.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "ti89/byte_order.h"
#include "ti89/link/common.h"

namespace wexal::ti89::link {

// Decides a packet's shape both for writing and for reading: with data, it is a 4-byte head, the
// data and a 2-byte checksum; without, the head alone. A data command left out of this list would
// have its data read as the start of the next packet.
bool carries_data(std::uint8_t code) {
  return code == command::var || code == command::xdp || code == command::skp ||
         code == command::rts || code == command::req;
}

std::string cable_request(std::uint32_t size, std::uint8_t type, std::string_view name) {
  // For the name "main" with size 0x1B000000 and type 0x1A this gives 00 00 00 1B, 1A, 04, then
  // the four letters. No zero ends the name, and its length has one byte, so it must stay under
  // 256.
  return long_le(size) + static_cast<char>(type) + static_cast<char>(name.size()) +
         std::string(name);
}

std::vector<Sending::Action> cable_exchange(Model model, const std::string& request,
                                            std::uint16_t what, std::size_t index) {
  const std::string ack = cable_packet(model, command::ack);
  // A send_packet action also waits for its own acknowledgement (see sent_packet_answered), so
  // none is listed for it. cable_end counts on the end being followed directly by its
  // acknowledgement. `what` and `index` tell the handlers where the data belongs.
  return {
      {Kind::send_packet, what, cable_packet(model, command::req, request), index},
      {Kind::expect_header, what, {}, index},
      {Kind::send_ack, 0, ack, index},
      {Kind::send_packet, what, cable_packet(model, command::cts), index},
      {Kind::expect_data, what, {}, index},
      {Kind::send_ack, 0, ack, index},
      {Kind::expect_end, what, {}, index},
      {Kind::send_ack, 0, ack, index},
  };
}

// The TI-89, TI-92 Plus and Voyage 200 share one host ID, so packets already in the script stay
// right when a receiving changes its model among these three.
std::uint8_t host_id(Model model) { return model == Model::ti92 ? 0x09 : 0x08; }

// The TI-92 Plus and Voyage 200 answer with the same ID; telling them apart is left to the shape
// of their listing, in cable_layout.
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
  // The length has 16 bits, so `data` can be 65535 bytes at most; a longer one would have its
  // length cut.
  packet += word_le(size_of(data));
  if (carries_data(code)) {
    std::uint32_t sum = 0;
    for (const char byte : data) {
      // Added as unsigned: where char is signed, a byte 0xFF would otherwise take 1 away. The data
      // 01 02 FF sums to 0x0102 and is followed by 02 01, low byte first.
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

std::string damaged(const Sending& sending, const Sending::Action& action) {
  // In a listing, action.variable may count folders of the listing, so sending.variables is looked
  // up only when the action concerns a variable.
  const bool listing = (sending.receiving || !sending.listed) && action.type != holds::variable;
  return (listing ? "The calculator's listing" : full_name(sending.variables.at(action.variable))) +
         " was damaged on the way (a checksum error), again and again: check that the cable "
         "is in firmly at both ends, then send again.";
}

// How many times a packet goes again after a checksum error.
constexpr std::size_t largest_retries = 3;

// The answer to "are you ready?": who answered, and whether it is.
Step cable_ready(Sending& sending, std::uint8_t id, std::uint8_t code, std::uint16_t status) {
  if (code != command::ack) {
    return fail(sending, strange("no acknowledgement"));
  }
  constexpr std::uint8_t shared_id = 0x88;
  if (sending.receiving && id == shared_id) {
    if (id == calculator_id(sending.model)) {
      // The model is a TI-92 Plus or a Voyage 200 here, the two with this ID, so cable_layout
      // answers from the choice and does not look at the empty block.
      sending.layout = cable_layout(sending.model, {}).why;
    } else if (sending.model == Model::ti89) {
      // Neither was chosen: the listing, asked for as from a TI-89, tells
      // which. (A TI-92 is spoken to with another ID, which they do not
      // answer.)
      sending.guess_layout = true;
      sending.model = Model::ti92p;
    }
  }
  if (id != calculator_id(sending.model)) {
    const std::string_view answered = answered_on_cable(id);
    return fail(sending, answered.empty() ? strange("an unknown calculator")
                                          : other_model(answered, sending.model));
  }
  // The low bit of the status means not ready. It is looked at after the ID, so that a wrong
  // calculator is reported as such first.
  if ((status & 1U) != 0) {
    return fail(sending,
                "The calculator is not ready: leave any program, menu or dialog and go to its "
                "home screen, then send again.");
  }
  ++sending.at;
  return run(sending);
}

// The receiving's words for a refusal: of a listing, or of a variable
// that is gone.
std::string refused_receiving(const Sending& sending, const Sending::Action& action,
                              std::uint8_t code) {
  return action.type == holds::variable ? gone(sending, action.variable) : listing_refused(code, 2);
}

// A listing's entry: name (8, zeros after), type, attribute (1 locked, 3
// archived), size (3 of 4 bytes, or 4 from a TI-92); a Voyage 200's 8
// bytes longer.
std::size_t entry_size(Model model) { return model == Model::v200 ? 22 : 14; }

// The kinds a calculator of the family lists, folders and applications
// among them.
bool known_kind(std::uint8_t type) {
  // Part of how a listing's layout is found: a block cut at the wrong size tends to show some
  // other byte where the kind stands. A real kind missing here would make a good listing read as
  // neither layout.
  constexpr std::array<std::uint8_t, 17> kinds = {0x00, 0x04, 0x06, 0x0A, 0x0B, 0x0C,
                                                  0x0D, 0x0E, 0x10, 0x12, 0x13, 0x14,
                                                  0x1C, 0x1D, 0x1F, 0x21, 0x24};
  return std::find(kinds.begin(), kinds.end(), type) != kinds.end();
}

// Every entry whole, with a name of printable characters and a known kind.
bool reads_well(std::string_view block, std::size_t size) {
  // 22 bytes cannot be entries of 14, as 8 are left over, but 154 bytes fit both sizes (11 of 14,
  // 7 of 22), and then names and kinds have to decide. An empty block reads well at either size.
  if (block.size() % size != 0) {
    return false;
  }
  for (std::size_t at = 0; at < block.size(); at += size) {
    const std::string_view name = block.substr(at, 8);
    // A name of the full 8 characters has no zero; find then gives npos and substr keeps them all.
    const std::string_view shown = name.substr(0, name.find('\0'));
    const bool printable = !shown.empty() && std::all_of(shown.begin(), shown.end(), [](char c) {
      const auto code = static_cast<unsigned char>(c);
      return code >= 0x20 && code != 0x7F;
    });
    if (!printable || !known_kind(static_cast<std::uint8_t>(block[at + 8]))) {
      return false;
    }
  }
  return true;
}

// The entry must have at least 14 bytes when four_byte_size is set, 13 otherwise; the callers see
// to it.
Listed read_entry(std::string_view entry, std::string folder, bool four_byte_size) {
  Listed listed;
  listed.folder = std::move(folder);
  const std::string_view name = entry.substr(0, 8);
  listed.name = std::string(name.substr(0, name.find('\0')));
  listed.type = static_cast<std::uint8_t>(entry[8]);
  listed.locked = entry[9] == '\x01';
  listed.archived = entry[9] == '\x03';
  // Low byte first: 34 12 01 gives 0x011234, or 70196. The fourth byte counts only when
  // four_byte_size is set.
  listed.size = get_word_le(entry, 10) |
                (static_cast<std::uint32_t>(static_cast<unsigned char>(entry[12])) << 16U);
  if (four_byte_size) {
    listed.size |= static_cast<std::uint32_t>(static_cast<unsigned char>(entry[13])) << 24U;
  }
  return listed;
}

// Each folder listed is listed in turn, before the variables are asked for.
void list_folder(Sending& sending, std::size_t index) {
  // Going in just before the `listed` action puts a folder's exchange after those of the folders
  // found earlier, so they are listed in their order. With no such action ahead, it goes to the
  // end.
  const auto where = std::find_if(
      sending.script.begin() + static_cast<std::ptrdiff_t>(sending.at), sending.script.end(),
      [](const Sending::Action& one) { return one.kind == Kind::listed; });
  const std::vector<Sending::Action> exchange = cable_exchange(
      sending.model, cable_request(0x1B000000U, 0x1A, sending.listing.at(index).folder),
      holds::folder, index);
  sending.script.insert(where, exchange.begin(), exchange.end());
}

// A TI-92's entry: a folder, or a variable of the folder before it.
void take_entry(Sending& sending, std::string_view block) {
  Listed entry = read_entry(block, "", true);
  if (entry.type == folder_type) {
    // A folder's own entry keeps its name in `folder` and leaves `name` empty; the variables after
    // it take their folder from there.
    entry.folder = std::exchange(entry.name, {});
  } else {
    // Searched from the back for the nearest folder: after main, a, physics, b comes in under
    // physics. With no folder before it, the variable's folder stays empty.
    const auto folder = std::find_if(sending.listing.rbegin(), sending.listing.rend(),
                                     [](const Listed& one) { return one.type == folder_type; });
    if (folder != sending.listing.rend()) {
      entry.folder = folder->folder;
    }
  }
  sending.listing.push_back(std::move(entry));
}

// The folders, each then listed; or a folder's variables, after its own
// entry.
bool take_entries(Sending& sending, std::uint16_t what, std::size_t index, std::string_view block) {
  if (what == holds::folders && sending.guess_layout) {
    const Layout layout = cable_layout(Model::ti89, block);  // neither was chosen
    if (!layout.model) {
      return false;
    }
    // Set before entry_size is asked below, since the guess made in cable_ready may have the wrong
    // size.
    sending.model = *layout.model;
    sending.layout = layout.why;
  }
  const std::size_t size = entry_size(sending.model);
  // A copy, not a reference: push_back below may move the listing's entries.
  const std::string folder = what == holds::folder ? sending.listing.at(index).folder : "";
  // A folder's listing starts with the folder itself, which is skipped: of 42 bytes in entries of
  // 14, those at 14 and 28 are read. A last piece shorter than an entry is left out.
  for (std::size_t at = what == holds::folder ? size : 0; at + size <= block.size(); at += size) {
    Listed entry = read_entry(block.substr(at, size), folder, false);
    if (what == holds::folder) {
      sending.listing.push_back(std::move(entry));
    } else if (entry.type == folder_type) {
      entry.folder = std::exchange(entry.name, {});
      sending.listing.push_back(std::move(entry));
      // The folder has to be in the listing already, as list_folder reads its name there by index.
      list_folder(sending, sending.listing.size() - 1);
    }
  }
  return true;
}

// A data packet (its checksum agreed): 4 bytes, then what it holds.
Step cable_data(Sending& sending, std::string_view data) {
  // Both are copied out, because take_entries may insert into the script and move its actions.
  const std::uint16_t what = current(sending).type;
  const std::size_t index = current(sending).variable;
  if (data.size() < 4) {
    return fail(sending, strange("a short data packet"));
  }
  const std::string_view block = data.substr(4);
  if (what == holds::variable) {
    sending.variables.at(index).data = std::string(block);
    received_so_far(sending, index, block.size());
  } else if (what == holds::entry) {
    // read_entry reads up to byte 13, so a shorter block has to stop here.
    if (block.size() < 14) {
      return fail(sending, strange("a short entry"));
    }
    take_entry(sending, block);
  } else if (!take_entries(sending, what, index, block)) {
    return fail(sending, strange("a listing neither a TI-92 Plus's nor a Voyage 200's"));
  }
  ++sending.at;
  return run(sending);
}

// The end of what was asked for; from a TI-92, "continue" to its next
// entry: acknowledged, then cleared to send again.
Step cable_end(Sending& sending, std::uint8_t code) {
  // A copy, since the insertion below may move the script's actions.
  const Sending::Action action = current(sending);
  if (code == command::cnt && action.type == holds::entry) {
    const std::string ack = cable_packet(sending.model, command::ack);
    const std::vector<Sending::Action> more = {
        {Kind::send_packet, holds::entry, cable_packet(sending.model, command::cts)},
        {Kind::expect_data, holds::entry, {}},
        {Kind::send_ack, 0, ack},
        {Kind::expect_end, holds::entry, {}},
        {Kind::send_ack, 0, ack},
    };
    // `at` is the expected end and at + 1 its acknowledgement, so the new actions go in after
    // that: it is sent first, then the clear to send. They close with the same pair, so the next
    // "continue" finds the script in the same shape.
    sending.script.insert(sending.script.begin() + static_cast<std::ptrdiff_t>(sending.at + 2),
                          more.begin(), more.end());
  } else if (code != command::eot) {
    return fail(sending, strange("no end of transmission"));
  }
  ++sending.at;
  return run(sending);
}

// Receiving: a refusal, a variable that is not there (acknowledged with a
// status), or what a receiving waits for.
bool receiving_answer(const Sending::Action& action, std::uint8_t code, std::uint16_t status) {
  // A plain acknowledgement, with status 0, of a packet sent is left out and goes on to
  // sent_packet_answered, as does a checksum error.
  return code == command::skp || action.kind == Kind::expect_header ||
         action.kind == Kind::expect_data || action.kind == Kind::expect_end ||
         (action.kind == Kind::send_packet && code == command::ack && status != 0);
}

Step receiving_packet(Sending& sending, std::string_view packet, std::string_view data) {
  const auto code = static_cast<std::uint8_t>(packet[1]);
  const Sending::Action& action = current(sending);
  // A `break` here leads to the failure below the switch; the answers that fit return before it.
  switch (action.kind) {
    case Kind::expect_header:
      if (code != command::var) {
        break;
      }
      ++sending.at;
      return run(sending);
    case Kind::expect_data:
      if (code != command::xdp) {
        break;
      }
      return cable_data(sending, data);
    case Kind::expect_end:
      if (code != command::skp) {
        return cable_end(sending, code);
      }
      break;
    default:
      break;
  }
  const std::uint16_t status = get_word_le(packet, 2);
  // An acknowledgement gives its reason in the status, a refusal in its first data byte; a refusal
  // without data counts as 0.
  const std::uint8_t code_given = code == command::ack ? static_cast<std::uint8_t>(status)
                                  : data.empty()       ? 0
                                                       : static_cast<std::uint8_t>(data[0]);
  return fail(sending, code == command::skp || code == command::ack
                           ? refused_receiving(sending, action, code_given)
                           : strange("an unexpected answer"));
}

bool checksum_agrees(std::string_view packet, std::string_view data) {
  std::uint32_t sum = 0;
  for (const char byte : data) {
    sum += static_cast<unsigned char>(byte);
  }
  return (sum & 0xFFFFU) == get_word_le(packet, packet.size() - 2);
}

// A packet damaged on the way, a few times at most: `bytes` go, our packet
// again or, for the calculator's, the checksum error that has it sent again.
Step after_damage(Sending& sending, std::string bytes) {
  // `at` does not move, so the same answer is awaited again. With the count starting at 0 and not
  // set back, three damaged packets are each tried again and the fourth fails.
  if (sending.retries == largest_retries) {
    return fail(sending, damaged(sending, current(sending)));
  }
  ++sending.retries;
  Step step;
  step.out.push_back(std::move(bytes));
  step.wait_ms = answer_wait_ms;
  return progressed(sending, std::move(step));
}

// What the calculator says of a packet sent.
Step sent_packet_answered(Sending& sending, const Sending::Action& action, std::uint8_t code) {
  if (code == command::err) {
    return after_damage(sending, action.bytes);
  }
  if (code != command::ack) {
    return fail(sending, strange("a wrong acknowledgement"));
  }
  if (action.contents) {
    // The start of the next variable is the end of this one: its whole data counts once the packet
    // is acknowledged.
    sending.acknowledged = sent_before(sending, action.variable + 1);
  }
  // The request to send is answered twice: acknowledged, then cleared.
  ++sending.at;
  return run(sending);
}

Step cable_packet_received(Sending& sending, std::string_view packet) {
  const auto id = static_cast<std::uint8_t>(packet[0]);
  const auto code = static_cast<std::uint8_t>(packet[1]);
  // Commands without data carry a status in their length.
  const std::uint16_t status = get_word_le(packet, 2);
  // Leaves out the 4-byte head and the 2-byte checksum: of a 9-byte packet, the 3 bytes from 4 on.
  // It is a view into `packet`, which has to outlive the handlers' use of it.
  const std::string_view data = carries_data(code) ? packet.substr(4, packet.size() - 6) : "";
  const Sending::Action& action = current(sending);
  // Goes before the ID check, since cable_ready itself judges the ID, may change the model for it
  // and can name the calculator that answered.
  if (action.kind == Kind::expect_ready) {
    return cable_ready(sending, id, code, status);
  }
  if (id != calculator_id(sending.model)) {
    return fail(sending, strange("another machine's packet"));
  }
  // A sending lists first, as a receiving does.
  const bool listing = sending.receiving || !sending.listed;
  // Checked before a handler reads the data, so that a damaged listing or variable is asked for
  // again and not stored.
  if (listing && carries_data(code) && !checksum_agrees(packet, data)) {
    return after_damage(sending, cable_packet(sending.model, command::err));
  }
  if (listing && receiving_answer(action, code, status)) {
    return receiving_packet(sending, packet, data);
  }
  if (code == command::skp &&
      (action.kind == Kind::send_packet || action.kind == Kind::expect_cts)) {
    return fail(sending, cable_refusal(sending, action.variable,
                                       data.empty() ? 0 : static_cast<std::uint8_t>(data[0])));
  }
  if (action.kind == Kind::send_packet) {
    return sent_packet_answered(sending, action, code);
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

Layout cable_layout(Model chosen, std::string_view block) {
  // A choice between the two is taken as it is, without reading the block; the listing decides for
  // the other models.
  if (chosen == Model::ti92p || chosen == Model::v200) {
    return {chosen, "the " + std::string(model_info(chosen).name) + " is the one chosen"};
  }
  const bool plus = reads_well(block, entry_size(Model::ti92p));
  const bool voyage = reads_well(block, entry_size(Model::v200));
  if (plus && voyage) {
    return {Model::ti92p,
            "its listing reads as either's, and the TI-92 Plus is taken (choose Voyage 200 as "
            "the calculator if it is one)"};
  }
  if (plus || voyage) {
    return {plus ? Model::ti92p : Model::v200,
            plus ? "its listing reads as a TI-92 Plus's, not as a Voyage 200's"
                 : "its listing reads as a Voyage 200's, not as a TI-92 Plus's"};
  }
  return {std::nullopt, ""};
}

Step cable_received(Sending& sending) {
  Step step;
  // Four bytes are needed to know a packet's length. Once a packet ends or fails the sending, the
  // loop stops and later bytes stay in `received`.
  while (sending.state == State::running && sending.received.size() >= 4) {
    const auto code = static_cast<std::uint8_t>(sending.received[1]);
    const std::uint32_t length = get_word_le(sending.received, 2);
    // The length field counts only for commands with data; for the others it is a status and must
    // not stretch the packet. A data length of 10 makes 16 bytes.
    const std::size_t size = carries_data(code) ? 4 + std::size_t{length} + 2 : 4;
    if (sending.received.size() < size) {
      // A variable's data, as far as it came.
      const Sending::Action& action = current(sending);
      if (sending.receiving && action.kind == Kind::expect_data && action.type == holds::variable &&
          code == command::xdp) {
        // The 8 bytes are the packet's head and the 4 that cable_data skips before the contents:
        // 20 bytes received so far count as 12.
        received_so_far(sending, action.variable,
                        sending.received.size() > 8 ? sending.received.size() - 8 : 0);
      }
      break;
    }
    // Copied before the erase, because the handlers work on views of the packet while `received`
    // has moved on.
    const std::string packet = sending.received.substr(0, size);
    sending.received.erase(0, size);
    add(step, cable_packet_received(sending, packet));
  }
  return after_packets(sending, std::move(step));
}

}  // namespace wexal::ti89::link
