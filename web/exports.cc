// The C interface that the page's script calls, in WebAssembly. The script
// asks for room, copies the text and the names into it, converts, and reads
// the results from the pointers given back; everything stays valid until
// the next call.

#include <cstddef>
#include <string>
#include <vector>

#include "convert_page.h"
#include "group_page.h"
#include "report_json.h"
#include "ti89/byte_order.h"

namespace {

std::string input;   // NOLINT(*-non-const-global-variables): the page's one conversion
std::string report;  // NOLINT(*-non-const-global-variables)
std::string file;    // NOLINT(*-non-const-global-variables)

// 0 auto, 1 UTF-8, 2 UTF-16, 3 Windows-1252, 4 bytes, as the script numbers them.
wexal::web::Encoding encoding_of(int number) {
  using wexal::web::Encoding;
  switch (number) {
    case 1:
      return Encoding::utf8;
    case 2:
      return Encoding::utf16;
    case 3:
      return Encoding::windows1252;
    case 4:
      return Encoding::bytes;
    default:
      return Encoding::automatic;
  }
}

// 0 TI-89, 1 TI-92 Plus, 2 Voyage 200, 3 TI-92, as the models are listed.
wexal::ti89::Model model_of(int number) {
  const auto index = static_cast<std::size_t>(number);
  return index < wexal::ti89::models.size() ? wexal::ti89::models.at(index).model
                                            : wexal::ti89::Model::ti89;
}

}  // namespace

extern "C" {

// How many bytes of a file or of typed text the page need hand over.
__attribute__((export_name("wexal_deciding_prefix"))) std::size_t wexal_deciding_prefix() {
  return wexal::web::deciding_prefix;
}

// The largest text file the page takes: a bigger one is refused by its size.
__attribute__((export_name("wexal_largest_text_file"))) std::size_t wexal_largest_text_file() {
  return wexal::web::largest_text_file;
}

// Room for `size` bytes of input.
__attribute__((export_name("wexal_input"))) char* wexal_input(std::size_t size) {
  input.assign(size, '\0');
  return input.data();
}

// Converts the input, which holds the text, the file name, the folder, the
// variable name and the compatibility forms one after another, of the sizes
// given; `whole_size` is how long the text or the file is in all, of which
// the input holds the deciding prefix. `source` is 0 for typed text, 1 for
// a file; `encoding` 0 for auto, 1 for UTF-8, 2 for UTF-16, 3 for
// Windows-1252, 4 for bytes; `model` as numbered above; `text_index`,
// which text of a calculator file. Gives the size of the file made, 0 when
// there is an error.
__attribute__((export_name("wexal_convert"))) std::size_t wexal_convert(
    int source, int encoding, std::size_t text_size, std::size_t file_name_size,
    std::size_t folder_size, std::size_t variable_size, std::size_t forms_size,
    std::size_t whole_size, int model, std::size_t text_index) {
  const std::string_view all = input;
  wexal::web::PageInput page;
  page.source = source == 1 ? wexal::web::Source::file : wexal::web::Source::typed;
  page.encoding = encoding_of(encoding);
  page.text = all.substr(0, text_size);
  page.file_name = all.substr(text_size, file_name_size);
  page.folder = all.substr(text_size + file_name_size, folder_size);
  page.variable = all.substr(text_size + file_name_size + folder_size, variable_size);
  page.compatibility =
      all.substr(text_size + file_name_size + folder_size + variable_size, forms_size);
  page.whole_size = whole_size;
  page.model = model_of(model);
  page.text_index = text_index;
  const wexal::web::PageResult result = wexal::web::convert_page(page);
  report = wexal::web::to_json(result);
  file = result.file;
  return file.size();
}

__attribute__((export_name("wexal_file"))) const char* wexal_file() { return file.data(); }

// Decodes the first `size` bytes of the input as a file in `encoding`, or
// as a calculator file's text number `text_index`, into the report (UTF-8),
// and gives its size; the file's name follows the bytes.
__attribute__((export_name("wexal_decoded"))) std::size_t wexal_decoded(int encoding,
                                                                        std::size_t size,
                                                                        std::size_t name_size,
                                                                        std::size_t text_index) {
  const std::string_view all = input;
  report = wexal::web::decoded_text(all.substr(0, size), encoding_of(encoding),
                                    all.substr(size, name_size), text_index);
  return report.size();
}

// What the file in the input's first `size` bytes holds, its name after
// them, as JSON in the report; gives the report's size.
__attribute__((export_name("wexal_open"))) std::size_t wexal_open(std::size_t size,
                                                                  std::size_t name_size) {
  const std::string_view all = input;
  report =
      wexal::web::to_json(wexal::web::open_file(all.substr(0, size), all.substr(size, name_size)));
  return report.size();
}

// Makes the group file of `count` notes for `model`: the input holds, for
// each, the size of its label (4 bytes, low byte first), the label, the
// size of its file and the file. Gives the group file's size, 0 when there
// is an error; the report says which, and the download's name.
__attribute__((export_name("wexal_group"))) std::size_t wexal_group(std::size_t count, int model) {
  const std::string_view all = input;
  std::vector<wexal::web::GroupNote> notes;
  std::size_t at = 0;
  const auto next = [&] {
    const std::size_t size = wexal::ti89::get_long_le(all, at);
    const std::string_view piece = all.substr(at + 4, size);
    at += 4 + size;
    return piece;
  };
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view label = next();
    notes.push_back({label, next()});
  }
  const wexal::web::GroupResult result = wexal::web::group_page(notes, model_of(model));
  report = wexal::web::to_json(result);
  file = result.file;
  return file.size();
}

// The report of the last conversion, as JSON.
__attribute__((export_name("wexal_report"))) const char* wexal_report() { return report.data(); }
__attribute__((export_name("wexal_report_size"))) std::size_t wexal_report_size() {
  return report.size();
}

// The variable name for a file named by the input's first `size` bytes.
__attribute__((export_name("wexal_file_variable"))) std::size_t wexal_file_variable(
    std::size_t size) {
  report = wexal::web::variable_for_file(std::string_view(input).substr(0, size));
  return report.size();
}

}  // extern "C"
