#include "run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "derive_names.h"
#include "ti89/messages.h"
#include "output_file.h"
#include "cli/os/system.h"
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

constexpr std::string_view default_folder = "main";

// Messages are written in pieces, straight to the unbuffered standard
// output, so that showing one never allocates. A message that cannot be
// shown has nowhere else to go: the exit code still tells.
void print(std::string_view text) {
  static_cast<void>(std::fwrite(text.data(), 1, text.size(), stdout));
}

// A name is shown with each control character as '?': a file name must not
// retitle or clear the user's terminal, nor (C1's CSI) start a command of
// an 8-bit one.
void print_name(std::string_view name) {
  const CharacterSize size = sys::name_characters(name);
  std::size_t shown = 0;  // the name is printed up to here
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = std::min(size(name.substr(at)), name.size() - at);
    if (sys::is_control(name.substr(at, length))) {
      print(name.substr(shown, at - shown));
      print("?");
      shown = at + length;
    }
    at += length;
  }
  print(name.substr(shown));
}

// Messages name what failed first, so a user sees the path at a glance.
int fail(ExitCode code, std::string_view subject, std::string_view problem) {
  print("\n");
  print_name(subject);
  print(problem);
  print("\n");
  return code;
}

std::string_view out_of_memory_subject;  // NOLINT(*-non-const-global-variables): the run's input

[[noreturn]] void end_out_of_memory() {
  fail(out_of_memory, out_of_memory_subject, messages::out_of_memory);
  std::_Exit(out_of_memory);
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

// Names that differ only in letter case may be one file on a FAT stick,
// NTFS or macOS, and some file systems give each spelling an identity of
// its own: only the names tell there. (Equal names are one entry, which the
// identities show.)
bool differ_only_in_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return a != b && std::equal(a.begin(), a.end(), b.begin(), b.end(),
                              [&](char x, char y) { return lower(x) == lower(y); });
}

// Whether writing `target` would destroy the input: the input's own entry
// (the input named through a link that is named like the output), the same
// file under another name, or a name that may be the input's.
bool overwrites_input(const Replacement& target, std::string_view input_path, const Input& input) {
  if (target.existing) {
    const std::optional<sys::Entry> input_entry = sys::look_at(std::string(input_path).c_str());
    if ((input_entry && target.existing->id == input_entry->id) ||
        target.existing->id == sys::id_of(input.file)) {
      return true;
    }
  }
  return differ_only_in_case(target.path, input_path);
}

// A temporary file left behind is named, whether the run failed or (written
// in place after the folder refused the rename) succeeded.
int finish(const OutputResult& output, const Replacement& target) {
  int code = success;
  switch (output.status) {
    case OutputStatus::written:
      break;
    case OutputStatus::cannot_create:
      code = fail(cannot_create, target.path, messages::cannot_create);
      break;
    case OutputStatus::in_use:
      code = fail(cannot_create, target.path, messages::in_use);
      break;
    case OutputStatus::cannot_write:
      code = fail(cannot_write, target.path, messages::cannot_write);
      break;
  }
  if (output.left_behind) {
    print(code == success ? "\n" : "");
    print_name(target.folder.path);
    print_name(target.temporary);
    print(messages::not_removed);
    print("\n");
  }
  return code;
}

int convert(std::span<const Argument> args) {
  if (args.size() != 1 && args.size() != 2) {
    print("\n");
    print(messages::usage);
    print("\n");
    return usage;
  }
  const std::string_view input_path = args[0].text;
  const std::string_view folder_argument = args.size() == 2 ? args[1].text : default_folder;
  const CharacterSize folder_characters = sys::name_characters(folder_argument);
  const std::string_view folder = cut_name(folder_argument, folder_characters);
  if (!is_folder_name(folder, folder_characters) || (args.size() == 2 && !args[1].exact)) {
    return fail(bad_name, folder_argument, messages::bad_folder);
  }
  if (!args[0].exact) {
    return fail(cannot_open, input_path, messages::cannot_open);
  }
  const Input input(std::string(input_path).c_str());
  if (input.file == sys::no_file) {
    return fail(cannot_open, input_path, messages::cannot_open);
  }
  // No input byte shrinks in the body, so a text longer than the largest
  // body cannot fit and need not be read to its end.
  TextRead read = read_text(input.file, ti89::max_text_body_size);
  switch (read.status) {
    case ReadStatus::complete:
      break;
    case ReadStatus::is_directory:
      return fail(cannot_open, input_path, messages::cannot_open);
    case ReadStatus::failed:
      return fail(cannot_read, input_path, messages::cannot_read);
    case ReadStatus::too_long:
      return fail(too_long, input_path, messages::too_long);
  }
  // The text becomes its body and the body the file in one buffer: a run
  // touches no more memory than it must.
  std::optional<std::string> body = ti89::encode_text_body(std::move(read.text));
  if (!body) {
    return fail(too_long, input_path, messages::too_long);
  }

  const DerivedNames names = derive_names(input_path, folder, sys::name_characters(input_path));
  if (names.variable_name.empty()) {
    return fail(bad_name, input_path, messages::no_variable);
  }
  Replacement target = plan_replacement(names.output_path);
  if (overwrites_input(target, input_path, input)) {
    return fail(bad_name, target.path, messages::overwrites_input);
  }
  const std::string file = ti89::text_variable_file(
      ti89::make_name_field(folder), ti89::make_name_field(names.variable_name), std::move(*body));
  return finish(replace_file(target, file), target);
}

}  // namespace

void end_on_out_of_memory(std::string_view input_path) {
  static_cast<void>(std::setvbuf(stdout, nullptr, _IONBF, 0));
  out_of_memory_subject = input_path;
  std::set_new_handler(end_out_of_memory);
}

int run(std::span<const Argument> args) {
  sys::prepare_process();
  return convert(args);
}

}  // namespace wexal
