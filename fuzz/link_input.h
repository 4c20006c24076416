#pragma once

// The link fuzzers' input after its flags byte: IN transfers, each as its
// length byte and its bytes; a length of 255 is a wait that ran out. Each
// step goes to `check_step` as it comes, and one that ended stays ended.

#include <cstddef>
#include <cstdlib>
#include <string_view>

#include "ti89/link/link.h"

namespace wexal::fuzz {

template <typename CheckStep>
void feed(ti89::link::Sending& sending, ti89::link::Step step, std::string_view transfers,
          CheckStep check_step) {
  namespace link = ti89::link;
  for (std::size_t at = 0; at < transfers.size();) {
    const auto length = static_cast<unsigned char>(transfers[at++]);
    const bool ended = step.state != link::State::running;
    if (length == 255) {
      step = link::timed_out(sending);
    } else {
      step = link::received(sending, transfers.substr(at, length));
      at += length;
    }
    check_step(step);
    if (ended && step.state != link::State::failed) {
      std::abort();
    }
  }
}

}  // namespace wexal::fuzz
