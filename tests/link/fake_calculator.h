#pragma once

// A calculator of the TI-89 family as its link shows it to the computer,
// written from the link's packet formats: on the TI-89 Titanium's own USB
// port (the DUSB protocol) or behind the USB link cable (the DBUS byte
// stream). It answers as a calculator does, a few milliseconds later,
// keeps each variable it is sent (in place of one of the same name,
// unless that is locked or archived: then it refuses), lists what it holds
// (main always) and sends a variable
// asked for, and can be told to misbehave. It takes
// no packet sent before its answer to the last was read. Pure: the caller
// moves the bytes, and keeps the time.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wexal::test {

enum class Protocol : std::uint8_t { dusb, dbus };

// The calculator on the other end, by the machine ID it answers with on
// the cable (a TI-92 Plus and a Voyage 200 share theirs, but list their
// variables in entries of other sizes); on its own port only the Titanium
// speaks.
enum class Calculator : std::uint8_t { ti89, ti92p, ti92, v200 };

enum class Misbehaviour : std::uint8_t {
  none,
  wrong_ack,       // acknowledges the variable's packet with other bytes
  checksum_error,  // asks once for the variable's packet again (DBUS)
  silence,         // answers nothing from the variable's packet on
  refusal,         // refuses the variable (memory full, a locked variable)
  disconnect,      // is unplugged as the variable's packet comes
  busy,            // asks for a delay before it takes the variable (titanium port)
  asks_size,       // asks for a packet size of its own in place of the first acknowledgement
                   // of the contents (titanium port)
  bad_size,        // acknowledges the contents with a size field that disagrees with its bytes
  not_ready,       // answers the ready check with its not-ready bit (cable)
  skip,            // refuses with a SKP in place of the ACK to the request to send (cable)
  late,            // answers the contents after `late_ms`
  out_of_step,     // has an answer to an earlier sending waiting
};

// When it misbehaves: as the computer's variable comes (the misbehaviours
// above), or, receiving, as it lists what it holds or gives a variable
// asked for. Then it can answer late, stay silent, be unplugged, refuse
// (an error on the titanium port, a SKP on the cable), ask for delays
// first (busy, titanium port), damage its data packet (checksum_error:
// sent again after the computer's ERR, on the cable) or its packet's size
// field (bad_size, titanium port).
enum class Moment : std::uint8_t { storing, listing, giving };

struct Answer {
  std::string bytes;
  std::uint64_t ready_at = 0;  // ms, on the caller's clock
  bool stale = false;          // left from an earlier sending
};

struct StoredVariable {
  std::string folder;
  std::string name;
  std::uint8_t type = 0;
  std::string data;  // as the variable's file holds it, without the checksum
  bool locked = false;
  bool archived = false;
};

// What a calculator in use holds, for listing and receiving: folders of
// texts of 9, 1,076, 5,001 and 65,000 bytes of data, the other kinds,
// locked and archived ones; in the calculator's order, folder by folder.
std::vector<StoredVariable> in_use();

// A text variable's data for `body` (lines each after their mark).
std::string text_data(std::string_view body);

struct FakeCalculator {
  Protocol protocol = Protocol::dusb;
  Calculator calculator = Calculator::ti89;
  Misbehaviour misbehaviour = Misbehaviour::none;
  Moment during = Moment::storing;
  // How it misbehaves: the reason of a refusal on the cable, the error
  // code of one on the titanium port; the largest packet size it grants,
  // at most what was asked or not; a busy calculator's delays (µs) and how
  // many; how many checksum errors in a row (for each data packet); the
  // packet size it asks for; how late.
  std::uint8_t skip_reason = 0x03;
  bool grants_at_most_asked = true;
  std::uint16_t error_code = 0x000C;
  std::uint32_t grant = 1023;
  std::uint32_t delay_us = 100000;
  int delays = 1;
  int errors = 1;
  std::uint32_t asked = 100;
  std::uint32_t late_ms = 5000;
  // How its answers come: after `latency_ms`; at most `in_cut` bytes an IN
  // transfer (0: as many as asked for); or all that are ready in one.
  std::uint32_t latency_ms = 3;
  bool coalesce = false;
  std::size_t in_cut = 0;
  std::uint64_t now_ms = 0;  // the caller's clock

  // What it got and what it has to say.
  std::vector<std::string> out_transfers;  // each OUT transfer, as it came
  std::vector<StoredVariable> stored;
  std::vector<std::size_t> taken;  // where each variable it was sent went in `stored`
  std::deque<Answer> answers;
  std::string problem;  // what the host sent wrong, "" when nothing
  bool unplugged = false;

  // Within: what it misbehaved in so far; bytes not yet a whole packet,
  // the virtual packet being put together (DUSB), and what was announced.
  bool misbehaved = false;
  bool silent = false;
  int delays_given = 0;
  int errors_given = 0;
  std::string pending;
  std::string virtual_packet;
  StoredVariable announced;
  // DUSB: the largest raw packet the computer may send now; the raw
  // packet that waits for its zero-length packet; the acknowledgement it
  // owes once its own size request is answered; its virtual packets, each
  // waiting for the computer's acknowledgement of the one before; and no
  // packet taken until 50 ms after an end of transmission.
  std::uint32_t allowed = 1024;
  bool awaiting_zero_length = false;
  bool owes_ack = false;
  bool awaiting_ack = false;
  std::string held;
  std::deque<std::string> after_ack;
  std::uint64_t quiet_until = 0;
  // DBUS, sending to the computer: the data packets still to go, each
  // after a clear to send, and whether the last one awaits its
  // acknowledgement (then "continue", or the end of transmission); the
  // last one's data, to send again, and whether it is damaged.
  std::deque<std::string> blocks;
  bool block_sent = false;
  std::string given;
  bool damaging = false;
  // DUSB: the next virtual packet goes with a wrong size field.
  bool damage_next = false;
};

// Sets a fresh calculator's misbehaviour up: an out-of-step one has an
// answer waiting.
void misbehave(FakeCalculator& calculator, Misbehaviour misbehaviour);

// When its next answer is ready, if it has one.
std::optional<std::uint64_t> next_answer_at(const FakeCalculator& calculator);

// Forgets the packets under way both ways, as selecting the configuration
// again resets the device's endpoints.
void reset_endpoints(FakeCalculator& calculator);

// An OUT transfer from the computer (empty: a zero-length packet).
void host_sends(FakeCalculator& calculator, std::string_view transfer);

// An IN transfer of at most `size` bytes: what is ready of the next
// answer, or nothing.
std::string host_reads(FakeCalculator& calculator, std::size_t size);

// Bytes as the records show them: "00 E0".
std::string hex(std::string_view bytes);

}  // namespace wexal::test
