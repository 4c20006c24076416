#pragma once

#include <cstdint>
#include <string_view>

namespace wexal::ti89 {

// The file mixes little- and big-endian fields, so every value is put
// together byte by byte, whatever the host's own order. Each writer puts its
// bytes at `out` and returns the position after them.

inline char* put_byte(char* out, std::uint8_t value) {
  *out = static_cast<char>(value);
  return out + 1;
}

inline char* put_bytes(char* out, std::string_view bytes) {
  return out + bytes.copy(out, bytes.size());
}

inline char* put_word_le(char* out, std::uint16_t value) {
  out = put_byte(out, static_cast<std::uint8_t>(value));
  return put_byte(out, static_cast<std::uint8_t>(value >> 8U));
}

inline char* put_word_be(char* out, std::uint16_t value) {
  out = put_byte(out, static_cast<std::uint8_t>(value >> 8U));
  return put_byte(out, static_cast<std::uint8_t>(value));
}

inline char* put_long_le(char* out, std::uint32_t value) {
  out = put_word_le(out, static_cast<std::uint16_t>(value));
  return put_word_le(out, static_cast<std::uint16_t>(value >> 16U));
}

}  // namespace wexal::ti89
