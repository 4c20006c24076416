#pragma once

#include <span>
#include <string_view>

namespace wexal {

struct Argument {
  std::string_view text;
  // False where the system's narrow character set cannot hold the argument
  // as typed (Windows): `text` is then only an approximation, never to be
  // used as a name.
  bool exact = true;
};

// The whole run of `wexal <file> [<TI foldername>]`, given the arguments
// after the program's name: converts the file, prints any message on
// standard output, and gives the exit code.
int run(std::span<const Argument> args);

// When memory runs out anywhere in a run (std::bad_alloc), the message and
// exit code that end it. No file is open or left behind by then: nothing
// is allocated while a file is being written.
int report_out_of_memory(std::string_view input_path);

}  // namespace wexal
