#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace wexal {

// Fills `digits` with `value` in upper-case hexadecimal, most significant
// digit first, as many digits as it holds. Writes in place, so that it can
// be used where nothing may allocate.
inline void put_hex(std::span<char> digits, std::uint64_t value) {
  for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit, value >>= 4U) {
    *digit = std::string_view("0123456789ABCDEF").at(value & 0xFU);
  }
}

}  // namespace wexal
