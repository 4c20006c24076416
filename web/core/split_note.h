#pragma once

// A note too long for one text variable, as parts that each fit.

#include <string>
#include <string_view>
#include <vector>

#include "ti89/charset.h"

namespace wexal::web {

// Splits UTF-8 text into parts that each fit in a variable's body once
// encoded (with `forms`, as the page converts it): as many whole lines in
// each as fit, in order; a line too long by itself is cut between
// characters. Joined again, with a line end between two parts except where
// a line was cut, the parts are the text, each CR LF in it as an LF.
std::vector<std::string> split_text(std::string_view text,
                                    const ti89::CompatibilityForms& forms = {});

}  // namespace wexal::web
