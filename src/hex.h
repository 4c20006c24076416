#pragma once

#include <cstdint>
#include <span>

namespace wexal {

// Fills `digits` with `value` in upper-case hexadecimal, most significant
// digit first, as many digits as it holds. Writes in place, so that it can
// be used where nothing may allocate.
inline void put_hex(std::span<char> digits, std::uint64_t value) {
  for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit, value >>= 4U) {
    *digit = "0123456789ABCDEF"[value & 0xFU];
  }
}

}  // namespace wexal
