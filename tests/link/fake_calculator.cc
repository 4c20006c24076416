#include "fake_calculator.h"

#include <algorithm>
#include <array>
#include <utility>

namespace wexal::test {
namespace {

// The bytes 07 D0 give 0x07D0, which is 2000; no bytes give 0. The cast to unsigned char matters:
// a negative char would set all the higher bits.
std::uint32_t big_endian(std::string_view bytes) {
  std::uint32_t value = 0;
  for (const char byte : bytes) {
    value = (value << 8) | static_cast<unsigned char>(byte);
  }
  return value;
}

// Goes from the last byte to the first, so 2C 01 gives 0x012C, which is 300. The test comes before
// the decrement, so the unsigned index stops at 0.
std::uint32_t little_endian(std::string_view bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  }
  return value;
}

// Fills from the back: 1023 in four bytes is 00 00 03 FF. Bits that don't fit in `size` bytes are
// dropped.
std::string big_endian_bytes(std::uint32_t value, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = size; i-- > 0; value >>= 8) {
    bytes[i] = static_cast<char>(value & 0xFF);
  }
  return bytes;
}

std::string little_endian_bytes(std::uint32_t value, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i, value >>= 8) {
    bytes[i] = static_cast<char>(value & 0xFF);
  }
  return bytes;
}

// DUSB: raw packets (size, type, payload) carry virtual packets (size,
// type, data).
constexpr std::string_view raw_ack_payload{"\xE0\x00", 2};

enum RawType : std::uint8_t { size_request = 1, size_granted = 2, more = 3, last = 4, ack = 5 };
enum VirtualType : std::uint16_t {
  ping = 0x0001,
  mode_ack = 0x0012,
  dir_request = 0x0009,
  var_header = 0x000A,
  request_to_send = 0x000B,
  var_request = 0x000C,
  contents = 0x000D,
  data_ack = 0xAA00,
  delay_ack = 0xBB00,
  end = 0xDD00,
  error = 0xEE00,
};

// The size counts the payload alone, not the five bytes before it: an acknowledgement is 00 00 00
// 02 05 E0 00.
std::string raw(RawType type, std::string_view payload) {
  return big_endian_bytes(static_cast<std::uint32_t>(payload.size()), 4) + static_cast<char>(type) +
         std::string(payload);
}

// An answer, ready `latency_ms` from now.
void answer(FakeCalculator& calculator, std::string bytes) {
  const bool late = calculator.misbehaviour == Misbehaviour::late && calculator.misbehaved;
  calculator.answers.push_back(
      {std::move(bytes), calculator.now_ms + (late ? calculator.late_ms : calculator.latency_ms)});
}

// The next virtual packet goes once the computer acknowledged the one
// before, and answered the size the calculator asked for.
void release(FakeCalculator& calculator) {
  if (calculator.awaiting_ack || calculator.owes_ack || calculator.after_ack.empty()) {
    return;
  }
  calculator.awaiting_ack = true;
  answer(calculator, std::move(calculator.after_ack.front()));
  calculator.after_ack.pop_front();
}

// The most a raw packet of the calculator's carries.
constexpr std::size_t largest_raw_payload = 1023;

// A virtual packet goes once the computer acknowledged the one before, in
// raw packets each acknowledged.
void answer_virtual(FakeCalculator& calculator, VirtualType type, std::string_view data,
                    std::uint32_t size_field) {
  const std::string packet =
      big_endian_bytes(size_field, 4) + big_endian_bytes(type, 2) + std::string(data);
  for (std::size_t at = 0; at < packet.size(); at += largest_raw_payload) {
    const bool final_part = packet.size() - at <= largest_raw_payload;
    calculator.after_ack.push_back(
        raw(final_part ? last : more, std::string_view(packet).substr(at, largest_raw_payload)));
  }
  release(calculator);
}

void answer_virtual(FakeCalculator& calculator, VirtualType type, std::string_view data) {
  const std::uint32_t damage = std::exchange(calculator.damage_next, false) ? 1 : 0;
  answer_virtual(calculator, type, data, static_cast<std::uint32_t>(data.size()) + damage);
}

bool misbehave_now(FakeCalculator& calculator);

// Receiving: misbehaves, if told to, as it lists or gives a variable; true
// when it then says nothing more, or refused.
bool misbehave_giving(FakeCalculator& calculator, Moment moment) {
  if (calculator.during != moment || calculator.misbehaviour == Misbehaviour::none) {
    return false;
  }
  if (misbehave_now(calculator)) {
    return true;
  }
  switch (calculator.misbehaviour) {
    case Misbehaviour::refusal:
      answer_virtual(calculator, error, big_endian_bytes(calculator.error_code, 2));
      return true;
    case Misbehaviour::busy:
      for (; calculator.delays_given < calculator.delays; ++calculator.delays_given) {
        answer_virtual(calculator, delay_ack, big_endian_bytes(calculator.delay_us, 4));
      }
      return false;
    case Misbehaviour::bad_size:
      calculator.damage_next = true;
      return false;
    default:
      return false;
  }
}

// Folder and name, each with its length before and a zero after (an empty
// one is its length alone); where they end.
std::size_t read_names(std::string_view data, StoredVariable& variable) {
  std::size_t at = 0;
  for (std::string* field : {&variable.folder, &variable.name}) {
    const std::size_t length = at < data.size() ? static_cast<unsigned char>(data[at]) : 0;
    *field = std::string(data.substr(std::min(at + 1, data.size()), length));
    at += length == 0 ? 1 : length + 2;
  }
  return at;
}

std::string name_fields(std::string_view folder, std::string_view name) {
  std::string fields;
  for (const std::string_view field : {folder, name}) {
    fields += static_cast<char>(field.size());
    if (!field.empty()) {
      fields += std::string(field) + '\0';
    }
  }
  return fields;
}

// The variable's header: folder and name, the size, then the attributes.
void announce_dusb(FakeCalculator& calculator, std::string_view data) {
  StoredVariable& variable = calculator.announced;
  variable = {};
  std::size_t at = read_names(data, variable);
  // size (4), 01, attribute count (2), then id (2), size (2), value.
  at += 7;
  while (at + 4 <= data.size()) {
    const std::uint32_t id = big_endian(data.substr(at, 2));
    const std::uint32_t size = big_endian(data.substr(at + 2, 2));
    if (id == 0x0002 && size == 4 && at + 8 <= data.size()) {
      variable.type = static_cast<std::uint8_t>(data[at + 7]);
    }
    at += 4 + size;
  }
}

// Names on the calculator are the same whatever the case of their letters.
bool same_name(std::string_view one, std::string_view other) {
  const auto lower = [](char letter) {
    return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
  };
  return one.size() == other.size() &&
         std::equal(one.begin(), one.end(), other.begin(),
                    [&](char a, char b) { return lower(a) == lower(b); });
}

const StoredVariable* held(const FakeCalculator& calculator, std::string_view folder,
                           std::string_view name) {
  const auto found = std::find_if(
      calculator.stored.begin(), calculator.stored.end(),
      [&](const auto& one) { return same_name(one.folder, folder) && same_name(one.name, name); });
  return found == calculator.stored.end() ? nullptr : &*found;
}

// A variable sent in no folder goes to the current one, main.
std::string_view folder_of(const StoredVariable& variable) {
  return variable.folder.empty() ? std::string_view("main") : std::string_view(variable.folder);
}

// What it holds already of the name announced, that it cannot replace.
const StoredVariable* refused(const FakeCalculator& calculator) {
  const StoredVariable* there =
      held(calculator, folder_of(calculator.announced), calculator.announced.name);
  return there != nullptr && (there->locked || there->archived) ? there : nullptr;
}

// The variable announced, with its data: one of the same name is
// replaced, in its place.
void store(FakeCalculator& calculator, std::string data) {
  StoredVariable variable = calculator.announced;
  variable.folder = folder_of(variable);
  variable.data = std::move(data);
  const auto same = std::find_if(
      calculator.stored.begin(), calculator.stored.end(), [&](const StoredVariable& one) {
        return same_name(one.folder, variable.folder) && same_name(one.name, variable.name);
      });
  if (same == calculator.stored.end()) {
    calculator.stored.push_back(std::move(variable));
    calculator.taken.push_back(calculator.stored.size() - 1);
  } else {
    *same = std::move(variable);
    calculator.taken.push_back(static_cast<std::size_t>(same - calculator.stored.begin()));
  }
}

// The folders, in the order their first variable was stored; main, the
// current folder, is always there.
std::vector<std::string> folders_of(const FakeCalculator& calculator) {
  std::vector<std::string> folders = {"main"};
  for (const StoredVariable& variable : calculator.stored) {
    if (std::find(folders.begin(), folders.end(), variable.folder) == folders.end()) {
      folders.push_back(variable.folder);
    }
  }
  return folders;
}

constexpr std::uint8_t folder_type = 0x1F;

// DUSB: the attributes asked for, each as id, 0 (known), size, value; an
// attribute it does not know as id and 1.
std::string attributes(const StoredVariable& variable, const std::vector<std::uint16_t>& ids) {
  std::string out = big_endian_bytes(static_cast<std::uint32_t>(ids.size()), 2);
  for (const std::uint16_t id : ids) {
    std::string value;
    switch (id) {
      case 0x0001:
        value = big_endian_bytes(static_cast<std::uint32_t>(variable.data.size()), 4);
        break;
      case 0x0002:
        value = std::string("\xF0\x0C\x00", 3) + static_cast<char>(variable.type);
        break;
      case 0x0003:
        value = std::string(1, variable.archived ? '\x01' : '\x00');
        break;
      case 0x0041:
        value = std::string(1, variable.locked ? '\x01' : '\x00');
        break;
      case 0x0005:
        value = std::string(1, '\0');
        break;
      case 0x0008:
        value = std::string(4, '\0');
        break;
      default:
        out += big_endian_bytes(id, 2) + '\x01';
        continue;
    }
    out += big_endian_bytes(id, 2) + '\0' +
           big_endian_bytes(static_cast<std::uint32_t>(value.size()), 2) + value;
  }
  return out;
}

// The directory listing asked for: attribute count (4), ids, then 00 01 00
// 01 00 01 01. Each folder's header, then its variables', then the end.
void answer_listing(FakeCalculator& calculator, std::string_view data) {
  std::vector<std::uint16_t> ids;
  const std::uint32_t count = big_endian(data.substr(0, 4));
  for (std::size_t i = 0; i < count && 4 + 2 * i + 2 <= data.size(); ++i) {
    ids.push_back(static_cast<std::uint16_t>(big_endian(data.substr(4 + 2 * i, 2))));
  }
  for (const std::string& folder : folders_of(calculator)) {
    StoredVariable entry;
    entry.folder = folder;
    entry.type = folder_type;
    answer_virtual(calculator, var_header, name_fields(folder, "") + attributes(entry, ids));
    for (const StoredVariable& variable : calculator.stored) {
      if (variable.folder == folder) {
        answer_virtual(calculator, var_header,
                       name_fields(folder, variable.name) + attributes(variable, ids));
      }
    }
  }
  answer_virtual(calculator, end, "");
}

// A code for a variable that is not there.
constexpr std::uint16_t missing_code = 0x0009;

// A variable asked for: folder and name, 01 FF FF FF FF, the attributes
// wanted in its header (count (2), ids), then the attributes it is asked
// by (count (2), each id, size, value), 00 00. Its header, then its data.
void answer_request(FakeCalculator& calculator, std::string_view data) {
  StoredVariable asked;
  std::size_t at = read_names(data, asked) + 5;
  std::vector<std::uint16_t> ids;
  const std::uint32_t count = at + 2 <= data.size() ? big_endian(data.substr(at, 2)) : 0;
  at += 2;
  for (std::size_t i = 0; i < count && at + 2 <= data.size(); ++i, at += 2) {
    ids.push_back(static_cast<std::uint16_t>(big_endian(data.substr(at, 2))));
  }
  const StoredVariable* variable = held(calculator, asked.folder, asked.name);
  if (variable == nullptr) {
    answer_virtual(calculator, error, big_endian_bytes(missing_code, 2));
    return;
  }
  if (misbehave_giving(calculator, Moment::giving)) {
    return;
  }
  answer_virtual(calculator, var_header,
                 name_fields(variable->folder, variable->name) + attributes(*variable, ids));
  answer_virtual(calculator, contents, variable->data);
}

void virtual_packet(FakeCalculator& calculator, std::uint16_t type, std::string_view data) {
  switch (type) {
    case dir_request:
      if (!misbehave_giving(calculator, Moment::listing)) {
        answer_listing(calculator, data);
      }
      break;
    case var_request:
      answer_request(calculator, data);
      break;
    case ping:
      answer_virtual(calculator, mode_ack, std::string("\x00\x00\x07\xD0", 4));
      break;
    case request_to_send:
      announce_dusb(calculator, data);
      if (const StoredVariable* there = refused(calculator); there != nullptr) {
        answer_virtual(calculator, error, big_endian_bytes(there->archived ? 0x0006 : 0x0012, 2));
        break;
      }
      if (calculator.misbehaviour == Misbehaviour::refusal) {
        answer_virtual(calculator, error, big_endian_bytes(calculator.error_code, 2));
        break;
      }
      // A busy calculator asks to wait, as often as told; the answer
      // comes after.
      for (; calculator.misbehaviour == Misbehaviour::busy &&
             calculator.delays_given < calculator.delays;
           ++calculator.delays_given) {
        answer_virtual(calculator, delay_ack, big_endian_bytes(calculator.delay_us, 4));
      }
      answer_virtual(calculator, data_ack, std::string("\x00\x01", 2));
      break;
    case contents:
      store(calculator, std::string(data));
      answer_virtual(calculator, data_ack, std::string("\x00\x01", 2),
                     calculator.misbehaviour == Misbehaviour::bad_size ? 3 : 2);
      break;
    case end:
      calculator.quiet_until = calculator.now_ms + 50;
      break;
    default:
      calculator.problem = "an unexpected virtual packet";
  }
}

// Misbehaves, if told to, as the variable's contents come: true when it
// then says nothing more.
bool misbehave_now(FakeCalculator& calculator) {
  // The act happens once. Later calls only tell whether it left the calculator silent.
  if (calculator.misbehaved) {
    return calculator.silent;
  }
  calculator.misbehaved = true;
  switch (calculator.misbehaviour) {
    case Misbehaviour::silence:
      calculator.silent = true;
      return true;
    case Misbehaviour::disconnect:
      // Unplugged goes further than silent: answers already queued can no longer be read, whereas
      // a silent calculator's still can.
      calculator.unplugged = true;
      calculator.silent = true;
      return true;
    default:
      return false;
  }
}

// A raw packet of a virtual packet; false when the calculator then says
// nothing more.
bool dusb_data(FakeCalculator& calculator, unsigned char type, const std::string& payload) {
  const bool first = calculator.virtual_packet.empty();
  calculator.virtual_packet += payload;
  const bool of_contents = calculator.virtual_packet.size() >= 6 &&
                           big_endian(calculator.virtual_packet.substr(4, 2)) == contents;
  if (first && of_contents && calculator.misbehaviour != Misbehaviour::none &&
      misbehave_now(calculator)) {
    return false;
  }
  const bool wrong =
      calculator.misbehaviour == Misbehaviour::wrong_ack && type == last && of_contents;
  if (first && of_contents && calculator.misbehaviour == Misbehaviour::asks_size) {
    // Its own size first: the acknowledgement comes once it is answered.
    answer(calculator, raw(size_request, big_endian_bytes(calculator.asked, 4)));
    calculator.owes_ack = true;
  } else {
    answer(calculator, raw(ack, wrong ? std::string("\xE0\x01", 2) : std::string(raw_ack_payload)));
  }
  if (type == last) {
    const std::string packet = std::move(calculator.virtual_packet);
    calculator.virtual_packet.clear();
    if (packet.size() < 6 || big_endian(packet.substr(0, 4)) != packet.size() - 6) {
      calculator.problem = "a virtual packet of the wrong size";
    } else if (!wrong) {
      virtual_packet(calculator, static_cast<std::uint16_t>(big_endian(packet.substr(4, 2))),
                     std::string_view(packet).substr(6));
    }
  }
  return true;
}

// A packet sent before the answers to the last were read: the calculator
// takes nothing more (a sender must wait for each answer).
bool sent_too_soon(FakeCalculator& calculator) {
  if (std::none_of(calculator.answers.begin(), calculator.answers.end(),
                   [](const Answer& one) { return !one.stale; })) {
    return false;
  }
  calculator.problem = "a packet sent before the answer to the last was read";
  calculator.silent = true;
  return true;
}

// A whole raw packet from the computer; false when the calculator then
// says nothing more.
bool dusb_raw(FakeCalculator& calculator, unsigned char type, const std::string& payload) {
  if ((type == more || type == last) && payload.size() > calculator.allowed) {
    calculator.problem = "a raw packet larger than the size granted";
  }
  switch (type) {
    case size_request: {
      const std::uint32_t granted = calculator.grants_at_most_asked
                                        ? std::min(big_endian(payload), calculator.grant)
                                        : calculator.grant;
      calculator.allowed = granted;
      answer(calculator, raw(size_granted, big_endian_bytes(granted, 4)));
      break;
    }
    case size_granted:
      if (!calculator.owes_ack) {
        calculator.problem = "a packet size given unasked";
        break;
      }
      calculator.owes_ack = false;
      calculator.allowed = big_endian(payload);
      answer(calculator, raw(ack, raw_ack_payload));
      release(calculator);
      break;
    case more:
    case last:
      return dusb_data(calculator, type, payload);
    case ack:
      if (payload != raw_ack_payload) {
        calculator.problem = "a wrong acknowledgement";
      }
      if (!calculator.awaiting_ack) {
        calculator.problem = "an acknowledgement of nothing";
      }
      calculator.awaiting_ack = false;
      release(calculator);
      break;
    default:
      calculator.problem = "an unexpected raw packet";
  }
  return true;
}

// The calculator does not see a virtual packet of more than 1,076 bytes of
// data whose last raw packet fills whole USB packets until a zero-length
// packet follows it.
bool needs_zero_length(const FakeCalculator& calculator, unsigned char type,
                       const std::string& payload) {
  const std::string whole = calculator.virtual_packet + payload;
  return type == last && whole.size() >= 4 && big_endian(whole.substr(0, 4)) > 1076 &&
         (payload.size() + 5) % 64 == 0;
}

void dusb_receives(FakeCalculator& calculator) {
  std::string& pending = calculator.pending;
  while (pending.size() >= 5) {
    const std::uint32_t size = big_endian(std::string_view(pending).substr(0, 4));
    if (pending.size() < 5 + std::size_t{size}) {
      return;
    }
    const auto type = static_cast<unsigned char>(pending[4]);
    const std::string payload = pending.substr(5, size);
    const std::string packet = pending.substr(0, 5 + std::size_t{size});
    pending.erase(0, 5 + std::size_t{size});
    if (calculator.silent || sent_too_soon(calculator)) {
      continue;
    }
    if (calculator.now_ms < calculator.quiet_until) {
      calculator.problem = "a packet within 50 ms of an end of transmission";
      calculator.silent = true;
      continue;
    }
    if (needs_zero_length(calculator, type, payload)) {
      calculator.held = packet;
      calculator.awaiting_zero_length = true;
      return;
    }
    if (!dusb_raw(calculator, type, payload)) {
      return;
    }
  }
}

// DBUS: machine ID, command, length (little-endian), then for commands
// with data the data and its 16-bit sum.
enum Command : std::uint8_t {
  var = 0x06,
  cts = 0x09,
  xdp = 0x15,
  skp = 0x36,
  acknowledge = 0x56,
  err = 0x5A,
  rdy = 0x68,
  cnt = 0x78,
  eot = 0x92,
  req = 0xA2,
  rts = 0xC9,
};

bool carries_data(std::uint8_t command) {
  return command == var || command == xdp || command == rts || command == skp || command == req;
}

std::uint8_t machine_id(Calculator calculator) {
  constexpr std::array<std::uint8_t, 4> ids = {0x98, 0x88, 0x89, 0x88};
  return ids.at(static_cast<std::size_t>(calculator));
}

std::string dbus_packet(const FakeCalculator& calculator, Command command,
                        std::string_view data = {}) {
  std::string packet = {static_cast<char>(machine_id(calculator.calculator)),
                        static_cast<char>(command)};
  packet += little_endian_bytes(static_cast<std::uint32_t>(data.size()), 2);
  // After the ID, a skp with the data 03 is 36 01 00 03 03 00: command, length 1, the data, and
  // the sum 3. Commands without data end after a length of 0.
  if (carries_data(command)) {
    std::uint32_t sum = 0;
    for (const char byte : data) {
      sum += static_cast<unsigned char>(byte);
    }
    packet += std::string(data) + little_endian_bytes(sum & 0xFFFF, 2);
  }
  return packet;
}

// size (4), type, name length, "folder\name".
void announce_dbus(FakeCalculator& calculator, std::string_view data) {
  StoredVariable& variable = calculator.announced;
  variable = {};
  // Six bytes reach up to the name's length. With fewer, the announced variable stays empty,
  // though dbus_command still acknowledges the packet.
  if (data.size() < 6) {
    calculator.problem = "a variable header too short";
    return;
  }
  variable.type = static_cast<std::uint8_t>(data[4]);
  const std::string_view full = data.substr(6, static_cast<unsigned char>(data[5]));
  // "main\notes" is split into "main" and "notes"; without a backslash the folder is empty and the
  // whole text is the name.
  const std::size_t slash = full.find('\\');
  variable.folder = slash == std::string_view::npos ? "" : std::string(full.substr(0, slash));
  variable.name = std::string(slash == std::string_view::npos ? full : full.substr(slash + 1));
}

// A listing's entry: name (8, zeros after), type, attribute (1 locked, 3
// archived), size (3, little-endian) and a zero; a TI-92's with a 4-byte
// size, a Voyage 200's with 8 bytes more.
std::string dbus_entry(const FakeCalculator& calculator, std::string_view name, std::uint8_t type,
                       std::uint8_t attribute, std::uint32_t size) {
  std::string entry(name.substr(0, 8));
  entry.resize(8, '\0');
  entry += static_cast<char>(type);
  entry += static_cast<char>(attribute);
  entry += little_endian_bytes(size, 4);
  if (calculator.calculator == Calculator::v200) {
    entry += std::string(8, '\0');
  }
  return entry;
}

std::string dbus_entry(const FakeCalculator& calculator, const StoredVariable& variable) {
  const std::uint8_t attribute = variable.archived ? 3 : variable.locked ? 1 : 0;
  return dbus_entry(calculator, variable.name, variable.type, attribute,
                    static_cast<std::uint32_t>(variable.data.size()));
}

// What a request asks for (size (4), type, name length, name): the
// folders (type 1A, size 1F000000), a folder's variables (type 1A, size
// 1B000000, the folder's name), all at once from a TI-92 (type 19), or a
// variable ("folder\name"). The header goes now, each data packet after a
// clear to send.
// The data packets of a listing, each after 4 zeros; false when the
// request is not for one.
bool listing_blocks(FakeCalculator& calculator, std::uint32_t size, std::uint8_t type,
                    std::string_view name) {
  const std::string zeros(4, '\0');
  if (type == 0x1A && size >> 24U == folder_type) {
    std::string block = zeros;
    for (const std::string& folder : folders_of(calculator)) {
      block += dbus_entry(calculator, folder, folder_type, 0, 0);
    }
    calculator.blocks.push_back(block);
  } else if (type == 0x1A && size >> 24U == 0x1B) {
    std::string block = zeros + dbus_entry(calculator, name, folder_type, 0, 0);
    for (const StoredVariable& variable : calculator.stored) {
      if (same_name(variable.folder, name)) {
        block += dbus_entry(calculator, variable);
      }
    }
    calculator.blocks.push_back(block);
  } else if (type == 0x19 && calculator.calculator == Calculator::ti92) {
    for (const std::string& folder : folders_of(calculator)) {
      calculator.blocks.push_back(zeros + dbus_entry(calculator, folder, folder_type, 0, 0));
      for (const StoredVariable& variable : calculator.stored) {
        if (variable.folder == folder) {
          calculator.blocks.push_back(zeros + dbus_entry(calculator, variable));
        }
      }
    }
  } else {
    return false;
  }
  return true;
}

void answer_dbus_request(FakeCalculator& calculator, std::string_view data) {
  if (data.size() < 6) {
    calculator.problem = "a request too short";
    return;
  }
  const std::uint32_t size = little_endian(data.substr(0, 4));
  const auto type = static_cast<std::uint8_t>(data[4]);
  const std::string_view name = data.substr(6, static_cast<unsigned char>(data[5]));
  calculator.blocks.clear();
  std::string header_name;
  std::uint8_t header_type = type;
  const bool listing = listing_blocks(calculator, size, type, name);
  if (!listing) {
    const std::size_t slash = name.find('\\');
    const StoredVariable* variable =
        slash == std::string_view::npos
            ? nullptr
            : held(calculator, name.substr(0, slash), name.substr(slash + 1));
    if (variable == nullptr) {
      // Not there: an acknowledgement with a status.
      answer(calculator, dbus_packet(calculator, acknowledge));
      calculator.answers.back().bytes[2] = '\x01';
      return;
    }
    calculator.blocks.push_back(std::string(4, '\0') + variable->data);
    header_name = variable->name;
    header_type = variable->type;
  }
  // Receiving: misbehaves, if told to, as it lists or gives the variable.
  const Moment moment = listing ? Moment::listing : Moment::giving;
  const bool now = calculator.during == moment && calculator.misbehaviour != Misbehaviour::none;
  if (now && misbehave_now(calculator)) {
    return;
  }
  if (now && calculator.misbehaviour == Misbehaviour::refusal) {
    answer(calculator,
           dbus_packet(calculator, skp, std::string(1, static_cast<char>(calculator.skip_reason))));
    return;
  }
  calculator.damaging = now && calculator.misbehaviour == Misbehaviour::checksum_error;
  // The size of what the first data packet carries after its 4 zeros.
  std::string header =
      little_endian_bytes(static_cast<std::uint32_t>(calculator.blocks.front().size() - 4), 4);
  header += static_cast<char>(header_type);
  header += static_cast<char>(header_name.size()) + header_name;
  if (calculator.calculator != Calculator::ti92) {
    header += '\0';
  }
  answer(calculator, dbus_packet(calculator, acknowledge));
  answer(calculator, dbus_packet(calculator, var, header));
}

// A data packet to the computer, damaged as often as told (a data byte
// changed): the computer asks for it again.
void give_block(FakeCalculator& calculator) {
  std::string packet = dbus_packet(calculator, xdp, calculator.given);
  if (calculator.damaging && calculator.errors_given < calculator.errors) {
    ++calculator.errors_given;
    packet[packet.size() - 3] = static_cast<char>(packet[packet.size() - 3] ^ 0x01);
  }
  answer(calculator, std::move(packet));
}

// The computer, receiving: a request, a clear to send, an acknowledgement.
void dbus_receiving(FakeCalculator& calculator, std::uint8_t command, std::string_view data) {
  switch (command) {
    case req:
      answer_dbus_request(calculator, data);
      break;
    case cts:
      if (calculator.blocks.empty()) {
        calculator.problem = "a clear to send for nothing";
        break;
      }
      answer(calculator, dbus_packet(calculator, acknowledge));
      calculator.given = std::move(calculator.blocks.front());
      calculator.blocks.pop_front();
      calculator.errors_given = 0;
      give_block(calculator);
      calculator.block_sent = true;
      break;
    case err:
      // Its data packet was damaged on the way: it goes again.
      if (!calculator.block_sent) {
        calculator.problem = "a checksum error for nothing";
        break;
      }
      give_block(calculator);
      break;
    default:
      // Of a data packet it sent: then the next, or the end.
      if (std::exchange(calculator.block_sent, false)) {
        answer(calculator, dbus_packet(calculator, calculator.blocks.empty() ? eot : cnt));
      }
  }
}

// One whole packet from the computer; false when the calculator then
// says nothing more.
bool dbus_command(FakeCalculator& calculator, std::uint8_t command, std::string_view data) {
  const bool late = calculator.misbehaviour == Misbehaviour::late;
  switch (command) {
    case rdy: {
      // The not-ready bit is in the acknowledgement's length, its status.
      std::string ready = dbus_packet(calculator, acknowledge);
      if (calculator.misbehaviour == Misbehaviour::not_ready) {
        ready[2] = '\x01';
      }
      answer(calculator, ready);
      break;
    }
    case eot:
      answer(calculator, dbus_packet(calculator, acknowledge));
      break;
    case rts:
    case var:
      announce_dbus(calculator, data);
      if (calculator.misbehaviour == Misbehaviour::skip) {
        answer(calculator, dbus_packet(calculator, skp,
                                       std::string(1, static_cast<char>(calculator.skip_reason))));
        break;
      }
      answer(calculator, dbus_packet(calculator, acknowledge));
      // One it cannot replace is refused: locked or archived.
      answer(calculator,
             refused(calculator) != nullptr ? dbus_packet(calculator, skp, "\x1E")
             : calculator.misbehaviour == Misbehaviour::refusal
                 ? dbus_packet(calculator, skp,
                               std::string(1, static_cast<char>(calculator.skip_reason)))
                 : dbus_packet(calculator, cts));
      break;
    case req:
    case cts:
    case acknowledge:
    case err:
      dbus_receiving(calculator, command, data);
      break;
    case xdp:
      if (calculator.misbehaviour != Misbehaviour::none && !late) {
        if (misbehave_now(calculator)) {
          return false;
        }
        if (calculator.misbehaviour == Misbehaviour::checksum_error &&
            calculator.errors_given < calculator.errors) {
          ++calculator.errors_given;
          answer(calculator, dbus_packet(calculator, err));
          break;
        }
        if (calculator.misbehaviour == Misbehaviour::wrong_ack) {
          answer(calculator, dbus_packet(calculator, eot));
          break;
        }
      }
      calculator.misbehaved = true;
      calculator.errors_given = 0;  // the errors come again for the next packet
      store(calculator, std::string(data.substr(std::min<std::size_t>(4, data.size()))));
      answer(calculator, dbus_packet(calculator, acknowledge));
      break;
    default:
      calculator.problem = "an unexpected command";
  }
  return true;
}

void dbus_receives(FakeCalculator& calculator) {
  std::string& pending = calculator.pending;
  const std::uint8_t host = calculator.calculator == Calculator::ti92 ? 0x09 : 0x08;
  while (pending.size() >= 4) {
    const auto command = static_cast<std::uint8_t>(pending[1]);
    const std::uint32_t length = little_endian(std::string_view(pending).substr(2, 2));
    const std::size_t size = carries_data(command) ? 4 + std::size_t{length} + 2 : 4;
    if (pending.size() < size) {
      return;
    }
    const std::string packet = pending.substr(0, size);
    pending.erase(0, size);
    if (calculator.silent || sent_too_soon(calculator)) {
      continue;
    }
    if (static_cast<std::uint8_t>(packet[0]) != host) {
      calculator.problem = "a packet for another machine";
      continue;
    }
    const std::string_view data = std::string_view(packet).substr(4, length);
    if (carries_data(command)) {
      std::uint32_t sum = 0;
      for (const char byte : data) {
        sum += static_cast<unsigned char>(byte);
      }
      if ((sum & 0xFFFF) != little_endian(std::string_view(packet).substr(4 + length, 2))) {
        calculator.problem = "a wrong checksum";
        answer(calculator, dbus_packet(calculator, err));
        continue;
      }
    }
    if (!dbus_command(calculator, command, data)) {
      return;
    }
  }
}

}  // namespace

void misbehave(FakeCalculator& calculator, Misbehaviour misbehaviour) {
  calculator.misbehaviour = misbehaviour;
  if (misbehaviour == Misbehaviour::out_of_step) {
    // An answer from a sending that failed: an acknowledgement, a clear
    // to send.
    calculator.answers.push_back({calculator.protocol == Protocol::dusb
                                      ? raw(ack, raw_ack_payload)
                                      : dbus_packet(calculator, cts),
                                  0, true});
  }
}

std::optional<std::uint64_t> next_answer_at(const FakeCalculator& calculator) {
  if (calculator.answers.empty() || calculator.unplugged) {
    return std::nullopt;
  }
  return calculator.answers.front().ready_at;
}

void reset_endpoints(FakeCalculator& calculator) {
  calculator.answers.clear();
  calculator.pending.clear();
  calculator.virtual_packet.clear();
  calculator.after_ack.clear();
  calculator.awaiting_ack = false;
  calculator.awaiting_zero_length = false;
  calculator.owes_ack = false;
  calculator.allowed = 1024;
}

void host_sends(FakeCalculator& calculator, std::string_view transfer) {
  calculator.out_transfers.emplace_back(transfer);
  if (calculator.unplugged) {
    return;
  }
  if (transfer.empty()) {
    // A zero-length packet: it lets the calculator see the packet before.
    if (!calculator.awaiting_zero_length) {
      calculator.problem = "a zero-length packet where none was needed";
      return;
    }
    calculator.awaiting_zero_length = false;
    const std::string held = std::move(calculator.held);
    dusb_raw(calculator, static_cast<unsigned char>(held[4]), held.substr(5));
    return;
  }
  if (calculator.awaiting_zero_length) {
    calculator.problem = "no zero-length packet after a packet that fills whole USB packets";
    calculator.silent = true;
  }
  calculator.pending += transfer;
  if (calculator.protocol == Protocol::dusb) {
    dusb_receives(calculator);
  } else {
    dbus_receives(calculator);
  }
}

std::string hex(std::string_view bytes) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  std::string text;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    if (!text.empty()) {
      text += ' ';
    }
    text += digits[value >> 4U];
    text += digits[value & 0xFU];
  }
  return text;
}

std::string text_data(std::string_view body) {
  // size (2, of what follows), cursor (2), the body, 00, the text tag.
  const std::string rest = big_endian_bytes(1, 2) + std::string(body) + std::string("\x00\xE0", 2);
  return big_endian_bytes(static_cast<std::uint32_t>(rest.size()), 2) + rest;
}

namespace {

// A text with `size` bytes of data: lines of words, each after its mark.
std::string text_of_size(std::size_t size, char letter) {
  std::string body;
  const std::size_t length = size - 6;
  while (body.size() < length) {
    body += body.empty() ? " " : "\r ";
    for (std::size_t i = 0; i < 38 && body.size() < length; ++i) {
      body += i % 6 == 5 ? ' ' : static_cast<char>(letter + static_cast<char>(i % 5));
    }
  }
  body.resize(length);
  if (body.back() == '\r') {
    body.back() = '.';
  }
  return text_data(body);
}

// Another kind's data: its size (2, of what follows), bytes, its tag.
std::string other_data(std::uint8_t tag, std::size_t size) {
  std::string rest;
  for (std::size_t i = 0; i + 1 < size; ++i) {
    rest += static_cast<char>((i * 7 + tag) & 0x7FU);
  }
  rest += static_cast<char>(tag);
  return big_endian_bytes(static_cast<std::uint32_t>(rest.size()), 2) + rest;
}

}  // namespace

std::vector<StoredVariable> in_use() {
  std::vector<StoredVariable> held = {
      {"main", "notes", 0x0B, text_of_size(9, 'a')},
      {"main", "essay", 0x0B, text_of_size(5001, 'e')},
      {"main", "x", 0x00, other_data(0x00, 12)},
      {"main", "greeting", 0x0C, other_data(0x2D, 8)},
      {"main", "primes", 0x04, other_data(0xD9, 30)},
      {"main", "m", 0x06, other_data(0xDB, 40)},
      {"main", "tables", 0x0A, other_data(0xDD, 24)},
      {"main", "shape", 0x0E, other_data(0xDE, 20)},
      {"main", "photo", 0x10, other_data(0xDF, 64)},
      {"main", "hello", 0x12, other_data(0xDC, 50)},
      {"main", "f", 0x13, other_data(0xDC, 18)},
      {"main", "macro", 0x14, other_data(0xF8, 16)},
      {"main", "kept", 0x0B, text_of_size(40, 'k'), true, false},
      {"main", "old", 0x0B, text_of_size(60, 'o'), false, true},
      {"school", "history", 0x0B, text_of_size(1076, 'h')},
      {"school", "book", 0x0B, text_of_size(65000, 'b')},
      {"school", "quiz", 0x12, other_data(0xDC, 90), true, false},
  };
  return held;
}

std::string host_reads(FakeCalculator& calculator, std::size_t size) {
  std::string part;
  if (calculator.unplugged) {
    return part;
  }
  const std::size_t most = calculator.in_cut != 0 ? std::min(size, calculator.in_cut) : size;
  while (!calculator.answers.empty() && calculator.answers.front().ready_at <= calculator.now_ms &&
         part.size() < most) {
    std::string& next = calculator.answers.front().bytes;
    const std::size_t taken = std::min(most - part.size(), next.size());
    part.append(next, 0, taken);
    next.erase(0, taken);
    if (next.empty()) {
      calculator.answers.pop_front();
    }
    if (!calculator.coalesce) {
      break;
    }
  }
  return part;
}

}  // namespace wexal::test
