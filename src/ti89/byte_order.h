#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// The readers take the bytes at `at`, which the caller has found in range.

inline std::uint8_t get_byte(std::string_view in, std::size_t at) {
  return static_cast<std::uint8_t>(in.at(at));
}

inline std::uint16_t get_word_le(std::string_view in, std::size_t at) {
  return static_cast<std::uint16_t>(get_byte(in, at) | (get_byte(in, at + 1) << 8U));
}

inline std::uint16_t get_word_be(std::string_view in, std::size_t at) {
  return static_cast<std::uint16_t>((get_byte(in, at) << 8U) | get_byte(in, at + 1));
}

inline std::uint32_t get_long_le(std::string_view in, std::size_t at) {
  return get_word_le(in, at) | (static_cast<std::uint32_t>(get_word_le(in, at + 2)) << 16U);
}

}  // namespace wexal::ti89
