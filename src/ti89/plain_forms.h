#pragma once

#include <string_view>

namespace wexal::ti89 {

// The closest plain form of a character the calculator lacks, in UTF-8
// text of characters it has (ł: "l", œ: "oe", €: "EUR"), as glibc's iconv
// transliterates it; "" for one that has none. Made from glibc's data by
// tools/make_plain_forms.py.
std::string_view plain_form(char32_t point);

}  // namespace wexal::ti89
