// The sender's reading of what the calculator sends: any bytes, cut into
// IN transfers of any size, on either device. The input is a flags byte
// (bit 0: the cable; bits 1-2: the model), then IN transfers, each as its
// length byte and its bytes; a length of 255 is a wait that ran out.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "link_input.h"
#include "ti89/link/link.h"

namespace {

namespace link = wexal::ti89::link;

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

// What every step holds to, whatever was received.
void check_step(const link::Step& step, link::Device device) {
  check(step.acknowledged <= step.total);
  check(step.pause_ms == 0 || step.pause_ms == link::between_variables_ms);
  check(step.wait_ms <= link::longest_delay_ms + link::answer_wait_ms);
  check((step.state == link::State::failed) == !step.problem.empty());
  for (const std::string& transfer : step.out) {
    // A raw packet's payload is at most 1,023 bytes; a cable packet holds a
    // variable of at most 65,531.
    check(transfer.size() <= (device == link::Device::titanium_port ? 5U + 1023 : 65535U + 6));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  // NOLINTNEXTLINE(*-reinterpret-cast): libFuzzer hands bytes, the code takes chars
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto flags = static_cast<unsigned char>(input[0]);
  const link::Device device = (flags & 1U) != 0 ? link::Device::cable : link::Device::titanium_port;
  const auto model = static_cast<wexal::ti89::Model>((flags >> 1U) & 3U);
  std::vector<link::Outgoing> variables = {
      {"main", "notes", wexal::ti89::text_type,
       std::string("\x00\x07\x00\x01\x20\x68\x69\x00\xE0", 9)},
      {"", "b", wexal::ti89::text_type, std::string(1500, 'b')},
  };
  link::Sending sending = link::start_sending(device, model, variables);
  link::Step step = link::first_step(sending);
  check_step(step, device);
  wexal::fuzz::feed(sending, step, input.substr(1),
                    [device](const link::Step& one) { check_step(one, device); });
  return 0;
}
