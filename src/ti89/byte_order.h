#pragma once

#include <cstdint>
#include <string>

namespace wexal::ti89 {

// The file mixes little- and big-endian fields, so every value is put
// together byte by byte, whatever the host's own order.

inline void put_byte(std::string& out, std::uint8_t value) { out += static_cast<char>(value); }

inline void put_word_le(std::string& out, std::uint16_t value) {
  put_byte(out, static_cast<std::uint8_t>(value));
  put_byte(out, static_cast<std::uint8_t>(value >> 8U));
}

inline void put_word_be(std::string& out, std::uint16_t value) {
  put_byte(out, static_cast<std::uint8_t>(value >> 8U));
  put_byte(out, static_cast<std::uint8_t>(value));
}

inline void put_long_le(std::string& out, std::uint32_t value) {
  put_word_le(out, static_cast<std::uint16_t>(value));
  put_word_le(out, static_cast<std::uint16_t>(value >> 16U));
}

}  // namespace wexal::ti89
