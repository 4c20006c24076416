#pragma once

// A calculator of the TI-89 family as its link shows it to the computer,
// written from the link's packet formats: on the TI-89 Titanium's own USB
// port (the DUSB protocol) or behind the USB link cable (the DBUS byte
// stream). It answers as a calculator does, keeps each variable it is
// sent, and can be told to misbehave. Pure: the caller moves the bytes.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace wexal::test {

enum class Protocol : std::uint8_t { dusb, dbus };

// The calculator on the other end, by the machine ID it answers with on
// the cable; on its own port only the Titanium speaks.
enum class Calculator : std::uint8_t { ti89, ti92p, ti92 };

enum class Misbehaviour : std::uint8_t {
  none,
  wrong_ack,       // acknowledges the variable's packet with other bytes
  checksum_error,  // asks once for the variable's packet again (DBUS)
  silence,         // answers nothing from the variable's packet on
  refusal,         // refuses the variable (memory full, a locked variable)
  disconnect,      // is unplugged as the variable's packet comes
  busy,            // asks for a delay before it takes the variable (titanium port)
};

struct StoredVariable {
  std::string folder;
  std::string name;
  std::uint8_t type = 0;
  std::string data;  // as the variable's file holds it, without the checksum
};

struct FakeCalculator {
  Protocol protocol = Protocol::dusb;
  Calculator calculator = Calculator::ti89;
  Misbehaviour misbehaviour = Misbehaviour::none;

  // What it got and what it has to say.
  std::vector<std::string> out_transfers;  // each OUT transfer, as it came
  std::vector<StoredVariable> stored;
  std::deque<std::string> answers;  // each an IN transfer's bytes
  bool unplugged = false;
  std::string problem;  // what the host sent wrong, "" when nothing

  // Within: bytes not yet a whole packet, the virtual packet being put
  // together (DUSB), and what was announced.
  std::string pending;
  std::string virtual_packet;
  StoredVariable announced;
  bool misbehaved = false;
  bool silent = false;
};

// An OUT transfer from the computer (empty: a zero-length packet).
void host_sends(FakeCalculator& calculator, std::string_view transfer);

// An IN transfer of at most `size` bytes: the next answer, or nothing.
std::string host_reads(FakeCalculator& calculator, std::size_t size);

// Bytes as the records show them: "00 E0".
std::string hex(std::string_view bytes);

}  // namespace wexal::test
