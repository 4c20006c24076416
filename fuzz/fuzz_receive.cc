// The receiver's reading of what the calculator sends while it lists and
// gives variables: any bytes, cut into IN transfers of any size, on either
// device; and the cable's telling of a TI-92 Plus from a Voyage 200 by the
// listing. The input is a flags byte (bit 0: the cable; bits 1-2: the
// model; bit 3: every text), then IN transfers, each as its length byte
// and its bytes; a length of 255 is a wait that ran out.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "link_input.h"
#include "ti89/link/dbus.h"
#include "ti89/link/link.h"

namespace {

namespace link = wexal::ti89::link;
using wexal::ti89::Model;

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

bool says_send(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text.find("send") != std::string::npos;
}

// What every step holds to, whatever was received.
void check_step(const link::Step& step, const link::Sending& receiving) {
  check(step.acknowledged <= step.total);
  check(step.pause_ms == 0 || step.pause_ms == link::after_receiving_ms ||
        step.pause_ms == link::between_variables_ms);
  check(step.wait_ms <= link::longest_delay_ms + link::answer_wait_ms);
  check((step.state == link::State::failed) == !step.problem.empty());
  check(!says_send(step.problem));
  // Every variable received was asked for; through the cable none too big.
  for (const link::Outgoing& variable : receiving.variables) {
    check(receiving.device == link::Device::titanium_port ||
          variable.data.size() <= link::cable_largest_data);
  }
  if (step.state == link::State::sent) {
    check(!link::sent_message(receiving).empty());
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
  const auto model = static_cast<Model>((flags >> 1U) & 3U);

  // The layout, from the same bytes as a folders' listing.
  const link::Layout layout = link::cable_layout(model, input.substr(1));
  check(!layout.model || *layout.model == Model::ti92p || *layout.model == Model::v200);
  check(layout.model.has_value() == !layout.why.empty());

  link::Sending receiving = link::start_receiving(
      device, model, {{"main", "notes", wexal::ti89::text_type, {}}}, (flags & 8U) != 0);
  link::Step step = link::first_step(receiving);
  check_step(step, receiving);
  wexal::fuzz::feed(receiving, step, input.substr(1),
                    [&receiving](const link::Step& one) { check_step(one, receiving); });
  return 0;
}
