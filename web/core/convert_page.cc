#include "convert_page.h"

#include <algorithm>
#include <optional>

#include "ti89/messages.h"
#include "ti89/names.h"
#include "ti89/charset.h"
#include "ti89/file_reader.h"
#include "ti89/text_body.h"
#include "ti89/text_variable_file.h"

namespace wexal::web {

namespace {

namespace ti89 = wexal::ti89;

// A name as the calculator stores it: its codes, cut to the field's size.
std::string name_codes(std::string_view name) {
  return std::string(cut_name(ti89::encode_utf8(name).codes, single_byte));
}

bool is_letter(unsigned char code) {
  // ASCII letters, the Greek letters and the accented Latin ones (not × ÷).
  return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') ||
         (code >= 0x80 && code <= 0x94) || (code >= 0xC0 && code != 0xD7 && code != 0xF7);
}

// libc++ 14, the page's library, has no std::ranges algorithms.

// Whether the calculator takes the name: letters, digits and _, starting
// with a letter.
bool calculator_accepts(std::string_view codes) {
  return !codes.empty() && is_letter(static_cast<unsigned char>(codes.front())) &&
         std::all_of(codes.begin(), codes.end(), [](char code) {
           const auto byte = static_cast<unsigned char>(code);
           return is_letter(byte) || (byte >= '0' && byte <= '9') || byte == '_';
         });
}

// 65533 as "65,533".
std::string with_commas(std::size_t number) {
  const std::string digits = std::to_string(number);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      grouped += ',';
    }
    grouped += digits[i];
  }
  return grouped;
}

// A name the calculator takes, made from the codes of one it refuses: each
// run of other characters becomes one _, none first, a digit first gets an
// x before it, and the whole is cut to 8, with no _ last.
std::string suggested_name(std::string_view codes, std::string_view fallback) {
  std::string name;
  for (const char code : codes) {
    const auto byte = static_cast<unsigned char>(code);
    if (is_letter(byte) || (byte >= '0' && byte <= '9')) {
      name += code;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  if (!name.empty() && !is_letter(static_cast<unsigned char>(name.front()))) {
    name.insert(0, "x");
  }
  name = cut_name(name, single_byte);
  while (!name.empty() && name.back() == '_') {
    name.pop_back();
  }
  return name.empty() ? std::string(fallback) : ti89::decode_codes(name);
}

// What the student should know about a name: a cut, or characters the
// calculator lacks or refuses in a name, with a name it takes.
void warn_about_name(std::string_view label, std::string_view typed, std::string_view fallback,
                     std::vector<std::string>& warnings, std::string& suggestion) {
  const ti89::EncodedText encoded = ti89::encode_utf8(typed);
  const std::string codes = name_codes(typed);
  const std::string shown = ti89::decode_codes(codes);
  if (!encoded.changes.empty()) {
    std::string missing;
    for (const ti89::CharChange& change : encoded.changes) {
      missing += change.from.empty() ? "?" : change.from;
    }
    warnings.push_back(std::string(label) + " " + std::string(typed) +
                       " has characters the calculator does not have (" + missing +
                       "): it becomes " + shown);
  } else if (codes.size() < encoded.codes.size()) {
    warnings.push_back(std::string(label) + " " + std::string(typed) +
                       " is cut to the 8 characters a calculator name holds: " + shown);
  }
  if (!codes.empty() && !calculator_accepts(codes)) {
    suggestion = suggested_name(encoded.codes, fallback);
    warnings.push_back(shown +
                       " may be refused by the calculator: its names are letters, "
                       "digits and _, starting with a letter, such as " +
                       suggestion);
  }
}

// What a file's text lost: what Ctrl-Z left out, and the letters that a
// lone CR, taken as bytes, turns into line marks.
void warn_about_text(const PageInput& input, const DecodedFile& decoded,
                     const ti89::EncodedText& text, std::vector<std::string>& warnings) {
  if (input.source != Source::file) {
    return;
  }
  const std::size_t lines =
      1 + static_cast<std::size_t>(std::count(text.codes.begin(), text.codes.end(), '\n'));
  if (decoded.rest != DecodedFile::no_end) {
    // Counted in the file's bytes, which the script's UTF-8 is not.
    const std::size_t whole = decoded.encoding == Encoding::by_page
                                  ? input.whole_size
                                  : std::max(input.whole_size, input.text.size());
    warnings.push_back(std::string(input.file_name) + " ends at a Ctrl-Z (0x1A) on line " +
                       std::to_string(lines) + ": the " + with_commas(whole - decoded.rest) +
                       " bytes after it are left out");
  }
  if (decoded.encoding == Encoding::windows1252 && reads_like_another_language(decoded.text)) {
    warnings.push_back(std::string(input.file_name) +
                       " may be in another language's encoding: read as Windows-1252, its "
                       "letters come out as odd symbols. Choose its encoding under File encoding");
  }
  if (decoded.encoding != Encoding::bytes) {
    return;
  }
  std::size_t lone = 0;
  for (std::size_t at = text.codes.find('\r'); at != std::string::npos;
       at = text.codes.find('\r', at + 1)) {
    lone += text.codes.compare(at, 2, "\r\n") == 0 ? 0 : 1;
  }
  if (lone > 0) {
    warnings.push_back(
        "Taken as bytes, " + std::to_string(lone) +
        (lone == 1 ? " CR on its own ends a line" : " CRs on their own end lines") +
        " on the calculator, which takes the next character for the line's mark, so it does not "
        "show: choose Automatic to read them as line ends");
  }
}

// A text in a script the calculator lacks (Cyrillic, Japanese) is read
// right and still comes out as ?s: said once, so that the student looks
// for no other encoding.
void warn_of_missing_letters(const std::string& subject, std::string_view text,
                             const std::vector<ChangeEntry>& changes,
                             std::vector<std::string>& warnings) {
  std::size_t missing = 0;
  for (const ChangeEntry& change : changes) {
    missing += change.became == "?" ? change.count : 0;
  }
  // Each non-ASCII character has one lead byte.
  const auto others = static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xC0; }));
  constexpr std::size_t fewest = 4;
  if (missing >= fewest && missing * 2 > others) {
    warnings.push_back("Most of the letters of " + subject +
                       " are missing on the calculator, which has Latin and Greek letters "
                       "only: each becomes ?");
  }
}

std::string text_of(const ti89::NameField& field) {
  return ti89::decode_codes(ti89::name_in(field));
}

// The calculator's name of a variable: folder\name.
std::string path_of(const ti89::Variable& variable) {
  return text_of(variable.folder) + "\\" + text_of(variable.name);
}

// "main\a (a string), main\b (a list) and 3 more": up to eight named, so
// that a long list does not run on.
std::string listed(const std::vector<const ti89::Variable*>& variables) {
  constexpr std::size_t named = 8;
  std::string list;
  for (std::size_t i = 0; i < variables.size() && i < named; ++i) {
    const bool last = i + 1 == variables.size();
    list += (i == 0 ? ""
             : last ? " and "
                    : ", ") +
            path_of(*variables[i]) + " (" + std::string(ti89::type_name(variables[i]->type)) + ")";
  }
  if (variables.size() > named) {
    list += " and " + std::to_string(variables.size() - named) + " more";
  }
  return list;
}

std::vector<const ti89::Variable*> all_of(const ti89::CalculatorFile& file) {
  std::vector<const ti89::Variable*> variables;
  for (const ti89::ReadVariable& read : file.variables) {
    variables.push_back(&read.variable);
  }
  return variables;
}

// `which`: "" for a single file's text, "the text main\a in " for a group's.
std::string damaged(std::string_view which, std::string_view file_name) {
  return std::string(which) + std::string(file_name) +
         " is damaged: its checksum is wrong. Its text is shown as it is: read it through "
         "before you send it";
}

std::string which_text(const ti89::CalculatorFile& file, const ti89::Variable& variable) {
  return file.group ? "the text " + path_of(variable) + " in " : "";
}

// The file's text number `index` (the last, past the end); nothing when it
// cannot be read or holds no text.
const ti89::ReadVariable* chosen_text(const ti89::CalculatorFile& file, std::size_t index) {
  std::vector<const ti89::ReadVariable*> texts;
  for (const ti89::ReadVariable& read : file.variables) {
    if (read.variable.type == ti89::text_type) {
      texts.push_back(&read);
    }
  }
  return file.problem.empty() && !texts.empty() ? texts.at(std::min(index, texts.size() - 1))
                                                : nullptr;
}

// Where the text shows the code 0x0A as its picture, as an opened
// calculator text does: the body encoder would take the code for a line
// end, so the '?' it was changed to stands in, and the code is put in the
// body after. These are no changes.
std::vector<std::size_t> take_line_feeds(ti89::EncodedText& text) {
  std::vector<std::size_t> offsets;
  std::erase_if(text.changes, [&](const ti89::CharChange& change) {
    const bool feed = change.from == ti89::line_feed_picture;
    if (feed) {
      offsets.push_back(change.offset);
    }
    return feed;
  });
  return offsets;
}

// The text of a file: decoded as it was saved, or taken as bytes as the
// command line takes it. Gives the variable's data when the text fits.
std::optional<std::string> typed_or_file_text(const PageInput& input, PageResult& result) {
  const bool from_file = input.source == Source::file;
  if (from_file && input.whole_size > largest_text_file) {
    result.size = input.whole_size;
    return std::nullopt;
  }
  DecodedFile decoded =
      from_file ? decode_file(input.text, input.encoding) : DecodedFile{Encoding::utf8, {}};
  const bool by_page = decoded.encoding == Encoding::by_page;
  decoded.rest = by_page ? input.by_page.rest : decoded.rest;
  const std::string_view raw = from_file ? std::string_view(decoded.text) : input.text;
  result.encoding_used = by_page ? input.by_page.name : encoding_name(decoded.encoding);
  ti89::EncodedText text = decoded.encoding == Encoding::bytes
                               ? ti89::EncodedText{std::string(raw), {}}
                               : ti89::encode_utf8(raw, compatibility_forms(input.compatibility));
  const std::vector<std::size_t> line_feeds = take_line_feeds(text);
  result.changes = list_changes(text);
  warn_about_text(input, decoded, text, result.warnings);
  warn_of_missing_letters(from_file ? std::string(input.file_name) : "the text", raw,
                          result.changes, result.warnings);

  std::optional<std::string> body = ti89::encode_text_body(text.codes);
  const ti89::TextBodyLayout layout = ti89::text_body_layout(text.codes);
  result.size = layout.size;
  const std::size_t looked_at = by_page ? input.by_page.looked_at : input.text.size();
  result.size_at_least = input.whole_size > looked_at && decoded.rest == DecodedFile::no_end;
  if (!body) {
    return std::nullopt;
  }
  for (const std::size_t offset : line_feeds) {
    body->at(layout.positions.at(offset)) = '\n';
  }
  result.preview = preview_of(*body, changed_in_body(text, layout));
  return ti89::text_data(*body);
}

// The text of a calculator file, its data as it stands there: its cursor
// and the marks of its lines kept. Nothing, with the error, when it cannot
// be read.
std::optional<std::string> calculator_text(const PageInput& input, const ti89::CalculatorFile& file,
                                           PageResult& result) {
  const std::string name(input.file_name);
  result.encoding_used = "calculator file";
  const ti89::ReadVariable* chosen = chosen_text(file, input.text_index);
  if (!file.problem.empty()) {
    result.error = name + " can't be opened: " + file.problem;
    return std::nullopt;
  }
  if (chosen == nullptr) {
    const std::uint8_t type = file.variables.front().variable.type;
    if (file.variables.size() == 1 && type == ti89::backup_type) {
      result.error = name +
                     " is a calculator backup, which the page does not open: to put it back on "
                     "the calculator, send it with the link software (TI Connect or TiLP)";
    } else if (file.variables.size() == 1) {
      result.error = name + " holds " + std::string(ti89::type_name(type)) +
                     ", not a text: only texts can be opened";
    } else {
      result.error =
          name + " holds no text, only " + listed(all_of(file)) + ": only texts can be opened";
    }
    return std::nullopt;
  }
  const ti89::ReadVariable& read = *chosen;
  const std::string which = which_text(file, read.variable);
  const ti89::TextData text = ti89::read_text_data(read.variable.data);
  if (!text.problem.empty()) {
    result.error = which + name + " can't be opened: " + text.problem;
    return std::nullopt;
  }
  if (!read.checksum_ok) {
    result.warnings.push_back(damaged(which, name));
  }
  const std::vector<std::string_view> lines = ti89::body_lines(text.body);
  const auto marked = static_cast<std::size_t>(std::count_if(
      lines.begin(), lines.end(), [](std::string_view line) { return !line.starts_with(' '); }));
  if (marked > 0) {
    result.warnings.push_back(
        std::to_string(marked) + (marked == 1 ? " line" : " lines") + " of " + which + name + " " +
        (marked == 1 ? "has" : "have") +
        " a mark of the calculator's (a command line or a page break), shown in the preview: "
        "the marks stay while the text is unedited; editing the text drops them");
  }
  result.size = text.body.size();
  result.preview = preview_of(text.body, std::vector<bool>(text.body.size(), false));
  return std::string(read.variable.data);
}

// Whether `made` is `file` but for its header's comment (40 bytes at 0x12):
// a calculator file's note, unedited and under the file's own names and
// model, then downloads as the file came, whoever wrote it.
bool same_but_comment(std::string_view made, std::string_view file) {
  constexpr std::size_t comment = 0x12;
  constexpr std::size_t after_comment = 0x3A;
  return made.size() == file.size() && made.size() > after_comment &&
         made.substr(0, comment) == file.substr(0, comment) &&
         made.substr(after_comment) == file.substr(after_comment);
}

}  // namespace

ti89::CompatibilityForms compatibility_forms(std::string_view listed) {
  ti89::CompatibilityForms forms;
  while (!listed.empty()) {
    const std::size_t end = std::min(listed.find('\n'), listed.size());
    const std::string_view entry = listed.substr(0, end);
    if (const std::size_t tab = entry.find('\t'); tab != std::string_view::npos) {
      forms.emplace(entry.substr(0, tab), entry.substr(tab + 1));
    }
    listed.remove_prefix(std::min(end + 1, listed.size()));
  }
  return forms;
}

std::string variable_for_file(std::string_view file_name) {
  return ti89::decode_codes(name_codes(base_name(file_name, utf8_or_bytes(file_name))));
}

std::string decoded_text(std::string_view bytes, Encoding encoding, std::string_view file_name,
                         std::size_t text_index) {
  if (const auto file = ti89::read_calculator_file(bytes, file_name)) {
    const ti89::ReadVariable* chosen = chosen_text(*file, text_index);
    if (chosen == nullptr) {
      return "";
    }
    // A line for each of the calculator's, without its mark.
    std::string text;
    const char* separator = "";
    for (const std::string_view line :
         ti89::body_lines(ti89::read_text_data(chosen->variable.data).body)) {
      text.append(separator).append(ti89::shown_codes(line.substr(line.empty() ? 0 : 1)));
      separator = "\n";
    }
    return text;
  }
  DecodedFile decoded = decode_file(bytes, encoding);
  return decoded.encoding == Encoding::bytes ? ti89::decode_codes(decoded.text)
                                             : std::move(decoded.text);
}

OpenedFile open_file(std::string_view bytes, std::string_view file_name) {
  OpenedFile opened;
  const auto file = ti89::read_calculator_file(bytes, file_name);
  if (!file) {
    return opened;
  }
  opened.calculator = true;
  opened.model = file->model;
  if (file->model == ti89::Model::ti89 &&
      bytes.starts_with(ti89::model_info(ti89::Model::ti92p).signature)) {
    opened.warnings.push_back(std::string(file_name) +
                              " starts as a TI-92 Plus file does, but its name is a TI-89 file's: "
                              "it is taken for a TI-89 file, as link software takes it");
  }
  if (!file->problem.empty()) {
    return opened;
  }
  std::vector<const ti89::Variable*> left_out;
  for (const ti89::ReadVariable& read : file->variables) {
    const ti89::Variable& variable = read.variable;
    if (variable.type == ti89::text_type) {
      opened.texts.push_back({text_of(variable.folder), text_of(variable.name)});
      if (!read.checksum_ok && file->group) {
        opened.warnings.push_back(damaged(which_text(*file, variable), file_name));
      }
    } else {
      left_out.push_back(&variable);
    }
  }
  // A file with no text at all is refused as a whole, naming what it holds.
  if (!opened.texts.empty() && !left_out.empty()) {
    opened.warnings.push_back(
        std::string(file_name) + ": " + listed(left_out) +
        (left_out.size() == 1 ? " is not a text: it is" : " are not texts: they are") +
        " left out");
  }
  return opened;
}

PageResult convert_page(const PageInput& input) {
  PageResult result;
  const bool from_file = input.source == Source::file;
  const std::string subject = from_file ? std::string(input.file_name) : "text";

  // The preview shows whenever the text fits, whatever is wrong with the
  // names; the errors come in the command line's order.
  std::optional<std::string> data;
  const auto calculator =
      from_file ? ti89::read_calculator_file(input.text, input.file_name) : std::nullopt;
  const std::string_view other = from_file ? ti89::other_calculator(input.text.substr(0, 8)) : "";
  if (calculator) {
    data = calculator_text(input, *calculator, result);
    if (!result.error.empty()) {
      result.error_field = Field::input;
      return result;
    }
  } else if (!other.empty()) {
    result.error = subject + " is a file of the " + std::string(other) +
                   ": the page opens the files of the TI-89, TI-92 Plus, Voyage 200 and TI-92";
    result.error_field = Field::input;
    return result;
  } else {
    data = typed_or_file_text(input, result);
  }
  const std::string folder = name_codes(input.folder);
  const std::string variable = name_codes(input.variable);
  if (!is_folder_name(folder, single_byte)) {
    result.error = std::string(input.folder) + std::string(messages::bad_folder) +
                   ": a folder name may not hold /, \\ or :";
    result.error_field = Field::folder;
    return result;
  }
  // Said of a text too long too, so that every problem shows at once.
  std::vector<std::string> names;
  warn_about_name("The folder", input.folder, "main", names, result.suggested_folder);
  warn_about_name("The variable name", input.variable, "notes", names, result.suggested_variable);
  result.warnings.insert(result.warnings.begin(), names.begin(), names.end());
  if (!data) {
    result.too_long = true;
    // Of a file longer than was looked at, its own size says it best.
    result.error = subject + std::string(messages::too_long) + ": " +
                   with_commas(result.size_at_least ? input.whole_size : result.size) +
                   " bytes; a text variable holds at most " + with_commas(ti89::max_text_body_size);
    result.error_field = Field::input;
    return result;
  }
  if (variable.empty()) {
    result.error = from_file && !calculator && variable_for_file(input.file_name).empty()
                       ? subject + std::string(messages::no_variable) +
                             ": type a name in the variable name field"
                       : "The variable needs a name: type one in the variable name field";
    result.error_field = Field::variable;
    return result;
  }
  const ti89::ModelInfo& model = ti89::model_info(input.model);
  result.file = ti89::variable_file(
      input.model,
      {ti89::make_name_field(folder), ti89::make_name_field(variable), ti89::text_type, 0, *data});
  if (calculator && same_but_comment(result.file, input.text)) {
    result.file = input.text;
  }
  // A name that starts with a dot would be hidden, or refused, on saving;
  // the link software takes the folder from inside the file anyway.
  result.download_name = (folder.empty() ? "" : ti89::decode_codes(folder) + ".") +
                         ti89::decode_codes(variable) + std::string(model.text_extension);
  return result;
}

}  // namespace wexal::web
