// wexal: converts a text file into a TI-89 text variable file (.89t).

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "derive_names.h"
#include "file.h"
#include "text_reader.h"
#include "ti89/text_body.h"
#include "ti89/text_variable_file.h"

namespace {

using wexal::File;
using wexal::ReadStatus;
namespace ti89 = wexal::ti89;

// Every failure has its own code; scripts rely on these values.
enum ExitCode : int {
  success = 0,
  usage = 1,
  cannot_open = 2,
  cannot_create = 3,
  cannot_read = 4,
  too_long = 5,
  cannot_write = 6,
  bad_name = 7,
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

// The text is read, and the file written, with one call each, straight
// between the file and the program's own buffer: a stdio buffer in between
// would only copy the bytes and split the calls.
void unbuffer(std::FILE* file) {
  // Cannot fail before the stream's first use, and would cost only speed.
  static_cast<void>(std::setvbuf(file, nullptr, _IONBF, 0));
}

// Writes, flushes and closes the output, reporting whether every byte
// reached the file.
bool write_output(File file, const ti89::NameField& folder, const ti89::NameField& variable,
                  ti89::TextBody body) {
  const bool written =
      ti89::write_text_variable_file(file.get(), folder, variable, std::move(body)) &&
      std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0;
  return std::fclose(file.release()) == 0 && written;
}

int run(std::span<char*> args) {
  if (args.size() != 2 && args.size() != 3) {
    print(usage_text);
    return usage;
  }
  const std::string_view input_path = args[1];
  const std::string_view folder_argument =
      args.size() == 3 ? std::string_view(args[2]) : default_folder;
  const std::string_view folder = folder_argument.substr(0, ti89::name_field_size);
  // The folder becomes part of the output path: a separator in it would let
  // the output escape the input's directory.
  if (folder.find_first_of(wexal::path_separators) != std::string_view::npos) {
    return fail(bad_name, folder_argument, " can't be a folder name\n");
  }

  const File input{std::fopen(args[1], "rb")};
  if (!input) {
    return fail(cannot_open, input_path, not_opened);
  }
  unbuffer(input.get());
  // No input byte shrinks in the body, so an input longer than the largest
  // body cannot fit and need not be read to its end.
  const wexal::TextRead read = wexal::read_text(input.get(), ti89::max_text_body_size);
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
  ti89::TextBody body = ti89::encode_text_body(read.text());
  if (body.size > ti89::max_text_body_size) {
    return fail(too_long, input_path, not_fitting);
  }

  const auto [output_path, variable_name] = wexal::derive_names(input_path, folder);
  if (variable_name.empty()) {
    return fail(bad_name, input_path, " gives no variable name\n");
  }

  File output{std::fopen(output_path.c_str(), "wb")};
  if (!output) {
    return fail(cannot_create, output_path, " couldn't be created\n");
  }
  unbuffer(output.get());
  if (!write_output(std::move(output), ti89::make_name_field(folder),
                    ti89::make_name_field(variable_name), std::move(body))) {
    // A partial file would look like a valid one to link software.
    static_cast<void>(std::remove(output_path.c_str()));
    return fail(cannot_write, output_path, " couldn't be written\n");
  }
  return success;
}

}  // namespace

int main(int argc, char* argv[]) { return run(std::span(argv, static_cast<std::size_t>(argc))); }
