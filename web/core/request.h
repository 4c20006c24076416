#pragma once

// A request from the page's script to the core, as one object: named
// fields, each a name, a NUL, its size (4 bytes, low byte first) and its
// bytes, one after another. Text is UTF-8, numbers are decimal digits, a
// flag is "1" or "0"; a name may come again, for a list.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace wexal::web {

class Request {
 public:
  explicit Request(std::string_view bytes);

  // The field's bytes; "" when the request has none of that name.
  std::string_view text(std::string_view name) const;
  std::size_t number(std::string_view name) const;
  bool flag(std::string_view name) const;
  // Every field of that name, in order.
  std::vector<std::string_view> all(std::string_view name) const;

 private:
  std::vector<std::pair<std::string_view, std::string_view>> fields_;
};

}  // namespace wexal::web
