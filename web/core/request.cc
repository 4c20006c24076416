/*
 * Splits the request once, in the constructor, into pairs of views, and answers each lookup by
 * walking them in order. Nothing is copied, so the bytes must outlive the object and every view it
 * gives.
 */
#include "request.h"

#include <charconv>

#include "ti89/byte_order.h"

namespace wexal::web {

Request::Request(std::string_view bytes) {
  // A field cut short ends the request: the script writes whole ones.
  while (true) {
    const std::size_t end = bytes.find('\0');
    // Five bytes are the NUL and the size.
    if (end == std::string_view::npos || bytes.size() < end + 5) {
      return;
    }
    const std::size_t size = ti89::get_long_le(bytes, end + 1);
    // Subtracts instead of adding to `size`, which could overflow; the check above keeps the
    // difference from going below zero.
    if (bytes.size() - end - 5 < size) {
      return;
    }
    fields_.emplace_back(bytes.substr(0, end), bytes.substr(end + 5, size));
    bytes.remove_prefix(end + 5 + size);
  }
}

std::string_view Request::text(std::string_view name) const {
  for (const auto& [field, value] : fields_) {
    if (field == name) {
      return value;
    }
  }
  return "";
}

std::size_t Request::number(std::string_view name) const {
  const std::string_view digits = text(name);
  std::size_t value = 0;
  // Without leading digits `value` stays 0.
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

bool Request::flag(std::string_view name) const { return text(name) == "1"; }

std::vector<std::string_view> Request::all(std::string_view name) const {
  std::vector<std::string_view> values;
  for (const auto& [field, value] : fields_) {
    if (field == name) {
      values.push_back(value);
    }
  }
  return values;
}

}  // namespace wexal::web
