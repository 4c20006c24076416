/*
 * Turns the bytes of a calculator file into its variables, and a text variable's data into cursor
 * and body. The header is checked step by step, and the entry table is walked only once its size,
 * the total size and the end mark agree. Damage is reported as words in `problem`, beside what was
 * read up to then; no value at all means that no model was recognised. A wrong checksum is no
 * problem of the file, just a flag on its variable.
 */
#include "ti89/file_reader.h"

#include "ti89/byte_order.h"

namespace wexal::ti89 {

namespace {

// A name cut off by the end of `bytes` is padded with zeros, but `at` itself must not lie past the
// end, or substr throws.
NameField name_at(std::string_view bytes, std::size_t at) {
  NameField field{};
  bytes.substr(at, field.size()).copy(field.data(), field.size());
  return field;
}

std::string number(std::size_t value) { return std::to_string(value); }

// Where the variables' data lie; a problem when one does not fit.
std::string read_entries(std::string_view bytes, std::size_t entries, CalculatorFile& file) {
  // Variables listed before the first folder entry belong to the header's folder, later ones to
  // the folder entry last passed.
  NameField folder = file.folder;
  const std::size_t table_end = data_start(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t at = file_start_size + entry_size * i;
    const std::uint8_t type = get_byte(bytes, at + 12);
    if (type == folder_type) {
      folder = name_at(bytes, at + 4);
      file.group = true;
      continue;
    }
    // A variable's data ends where the next variable's begins, the last
    // one's at the end of the file.
    std::size_t end = bytes.size();
    // Folder entries are skipped here: in a list of variable, folder, variable, the first one's
    // data ends where the third entry's begins.
    for (std::size_t next = i + 1; next < entries; ++next) {
      const std::size_t next_at = file_start_size + entry_size * next;
      if (get_byte(bytes, next_at + 12) != folder_type) {
        end = get_long_le(bytes, next_at);
        break;
      }
    }
    const std::size_t start = get_long_le(bytes, at);
    if (start < table_end || end > bytes.size() || end < start + variable_frame_size) {
      return "the data of the variable " + number(i + 1) + " of " + number(entries) +
             " is not where the file's list of variables puts it";
    }
    const std::string_view data = bytes.substr(start + 4, end - start - variable_frame_size);
    ReadVariable read;
    read.variable = {folder, name_at(bytes, at + 4), type, get_byte(bytes, at + 13), data};
    read.checksum_ok = get_word_le(bytes, end - 2) == data_checksum(data);
    file.variables.push_back(read);
  }
  return "";
}

}  // namespace

std::optional<CalculatorFile> read_calculator_file(std::string_view bytes,
                                                   std::string_view file_name) {
  const std::optional<Model> model = model_of_file(bytes.substr(0, 8), file_name);
  if (!model) {
    return std::nullopt;
  }
  CalculatorFile file;
  file.model = *model;
  if (bytes.size() < file_start_size + 2) {
    file.problem = "it ends inside its header, after " + number(bytes.size()) + " bytes";
    return file;
  }
  file.folder = name_at(bytes, 0x0A);
  const std::size_t entries = get_word_le(bytes, file_start_size - 2);
  // Each test relies on those before it: the size field and the mark are read at the table's end,
  // which must be in range first.
  const std::size_t table_end = data_start(entries);
  if (entries == 0) {
    file.problem = "it holds no variable";
  } else if (bytes.size() < table_end) {
    file.problem = "it is cut short: it ends inside its list of " + number(entries) + " entries";
  } else if (const std::size_t size = get_long_le(bytes, table_end - 6); size > bytes.size()) {
    file.problem = "it is cut short: it has " + number(bytes.size()) + " of the " + number(size) +
                   " bytes its header gives";
  } else if (size < bytes.size()) {
    file.problem = "it has " + number(bytes.size()) + " bytes, more than the " + number(size) +
                   " its header gives";
  } else if (get_word_be(bytes, table_end - 2) != 0xA55A) {
    file.problem = "its header does not end with the mark A5 5A";
  } else {
    file.problem = read_entries(bytes, entries, file);
    file.group = file.group || file.variables.size() > 1;
  }
  return file;
}

TextData read_text_data(std::string_view data) {
  TextData text;
  if (data.size() < 6) {
    text.problem = "its data is too short for a text: " + number(data.size()) + " bytes";
    return text;
  }
  const std::size_t size = get_word_be(data, 0);
  text.cursor = get_word_be(data, 2);
  text.body = data.substr(4);
  // The size word does not count itself: 10 bytes of data must give 8. The ending below needs its
  // explicit length, as a literal starting with a zero byte would otherwise be taken as empty and
  // match every body.
  if (size != data.size() - 2) {
    text.problem =
        "its size word gives " + number(size) + " bytes, its data has " + number(data.size() - 2);
  } else if (!text.body.ends_with(std::string_view("\x00\xE0", 2))) {
    text.problem = "its text does not end with the bytes 00 E0";
  }
  return text;
}

}  // namespace wexal::ti89
