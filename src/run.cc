#include "run.h"

#include <cstdio>
#include <optional>
#include <string>

#include "derive_names.h"
#include "output_file.h"
#include "system.h"
#include "text_reader.h"
#include "ti89/text_body.h"
#include "ti89/text_variable_file.h"

namespace wexal {

namespace {

namespace ti89 = wexal::ti89;

// Scripts rely on these values. Code 7 covers every name that cannot be
// used: a folder, a variable, or an output that would be the input itself.
enum ExitCode : int {
  success = 0,
  usage = 1,
  cannot_open = 2,
  cannot_create = 3,
  cannot_read = 4,
  too_long = 5,
  cannot_write = 6,
  bad_name = 7,
  out_of_memory = 8,
};

constexpr std::string_view usage_text =
    "\nUsage: Wexal <file> [<TI foldername>]\n  Default TI foldername: main\n";
constexpr std::string_view default_folder = "main";
constexpr std::string_view not_opened = " couldn't be opened\n";
constexpr std::string_view not_fitting = " is too long for a TI-89 text variable\n";

// A message that cannot be shown has nowhere else to go: the exit code
// still tells.
void print(std::string_view text) {
  static_cast<void>(std::fwrite(text.data(), 1, text.size(), stdout));
}

// Messages name what failed first, so a user sees the path at a glance.
int fail(ExitCode code, std::string_view subject, std::string_view problem) {
  print("\n");
  print(subject);
  print(problem);
  return code;
}

// Closes the input on every way out; nothing is left to report then.
struct Input {
  sys::Fd file;
  explicit Input(const char* path) : file(sys::open_input(path)) {}
  ~Input() {
    if (file != sys::no_file) {
      static_cast<void>(sys::close_file(file));
    }
  }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  Input(Input&&) = delete;
  Input& operator=(Input&&) = delete;
};

int convert(std::span<const Argument> args) {
  if (args.size() != 1 && args.size() != 2) {
    print(usage_text);
    return usage;
  }
  const std::string_view input_path = args[0].text;
  const std::string_view folder_argument = args.size() == 2 ? args[1].text : default_folder;
  const std::string_view folder = folder_argument.substr(0, ti89::name_field_size);
  // The folder becomes part of the output path: a separator in it would let
  // the output escape the input's directory.
  if (folder.find_first_of(path_separators) != std::string_view::npos ||
      (args.size() == 2 && !args[1].exact)) {
    return fail(bad_name, folder_argument, " can't be a folder name\n");
  }
  if (!args[0].exact) {
    return fail(cannot_open, input_path, not_opened);
  }
  const Input input(std::string(input_path).c_str());
  if (input.file == sys::no_file) {
    return fail(cannot_open, input_path, not_opened);
  }
  // No input byte shrinks in the body, so a text longer than the largest
  // body cannot fit and need not be read to its end.
  const TextRead read = read_text(input.file, ti89::max_text_body_size);
  switch (read.status) {
    case ReadStatus::complete:
      break;
    case ReadStatus::is_directory:
      return fail(cannot_open, input_path, not_opened);
    case ReadStatus::failed:
      return fail(cannot_read, input_path, " couldn't be read\n");
    case ReadStatus::too_long:
      return fail(too_long, input_path, not_fitting);
  }
  const std::optional<std::string> body = ti89::encode_text_body(read.text);
  if (!body) {
    return fail(too_long, input_path, not_fitting);
  }

  const DerivedNames names = derive_names(input_path, folder);
  if (names.variable_name.empty()) {
    return fail(bad_name, input_path, " gives no variable name\n");
  }
  // Looked at once: for the input's identity, and for what replacing needs.
  const std::optional<sys::Entry> existing = sys::look_at(names.output_path.c_str());
  if (existing && existing->id == sys::id_of(input.file)) {
    return fail(bad_name, names.output_path, " would overwrite the input\n");
  }
  const std::string file = ti89::text_variable_file(
      ti89::make_name_field(folder), ti89::make_name_field(names.variable_name), *body);
  const OutputResult output = replace_file(names.directory, names.output_path, existing, file);
  const std::string left_behind =
      output.left_behind.empty() ? "" : output.left_behind + " couldn't be removed\n";
  switch (output.status) {
    case OutputStatus::written:
      return success;
    case OutputStatus::cannot_create:
      return fail(cannot_create, names.output_path, " couldn't be created\n" + left_behind);
    case OutputStatus::cannot_write:
      return fail(cannot_write, names.output_path, " couldn't be written\n" + left_behind);
  }
  return cannot_write;
}

}  // namespace

int run(std::span<const Argument> args) {
  sys::prepare_process();
  return convert(args);
}

int report_out_of_memory(std::string_view input_path) {
  return fail(out_of_memory, input_path, " couldn't be converted: out of memory\n");
}

}  // namespace wexal
