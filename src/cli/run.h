#pragma once

#include <span>
#include <string_view>

namespace wexal {

struct Argument {
  std::string_view text;
  // False where the system's narrow character set cannot hold the argument
  // as typed (Windows): `text` then shows '?' for each character it lacks,
  // and is never used as a name.
  bool exact = true;
};

// From here on, running out of memory anywhere ends the run at once with
// code 8 and its message about `input_path`. Nothing is thrown, so this
// holds even where no exception could be allocated; and nothing allocates
// while the temporary file exists, so none is left behind. `input_path`
// must stay valid for the whole run.
void end_on_out_of_memory(std::string_view input_path);

// The whole run of `wexal <file> [<TI foldername>]`, given the arguments
// after the program's name: converts the file, prints any message on
// standard output, and gives the exit code.
int run(std::span<const Argument> args);

}  // namespace wexal
