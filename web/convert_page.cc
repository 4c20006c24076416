#include "convert_page.h"

#include <algorithm>
#include <optional>

#include "messages.h"
#include "names.h"
#include "ti89/charset.h"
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

// What the student should know about the names: a cut, or characters the
// calculator lacks or refuses in a name.
void warn_about_name(std::string_view label, std::string_view typed,
                     std::vector<std::string>& warnings) {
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
    warnings.push_back(shown +
                       " may be refused by the calculator: its names are letters, "
                       "digits and _, starting with a letter");
  }
}

// "character TAB form LF" for each character, as the script lists them.
ti89::CompatibilityForms forms_of(std::string_view listed) {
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
    const std::size_t whole = std::max(input.whole_size, input.text.size());
    warnings.push_back(std::string(input.file_name) + " ends at a Ctrl-Z (0x1A) on line " +
                       std::to_string(lines) + ": the " + with_commas(whole - decoded.rest) +
                       " bytes after it are left out");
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

}  // namespace

std::string variable_for_file(std::string_view file_name) {
  return ti89::decode_codes(name_codes(base_name(file_name, utf8_or_bytes(file_name))));
}

std::string decoded_text(std::string_view bytes, Encoding encoding) {
  DecodedFile decoded = decode_file(bytes, encoding);
  return decoded.encoding == Encoding::bytes ? ti89::decode_codes(decoded.text)
                                             : std::move(decoded.text);
}

PageResult convert_page(const PageInput& input) {
  PageResult result;
  const bool from_file = input.source == Source::file;
  const std::string subject = from_file ? std::string(input.file_name) : "text";

  // Typed text is UTF-8; a file is decoded as it was saved, or taken as
  // bytes, as the command line takes it.
  const DecodedFile decoded =
      from_file ? decode_file(input.text, input.encoding) : DecodedFile{Encoding::utf8, {}};
  const std::string_view raw = from_file ? std::string_view(decoded.text) : input.text;
  result.encoding_used = encoding_name(decoded.encoding);
  const ti89::EncodedText text = decoded.encoding == Encoding::bytes
                                     ? ti89::EncodedText{std::string(raw), {}}
                                     : ti89::encode_utf8(raw, forms_of(input.compatibility));
  result.changes = list_changes(text);

  // The preview shows whenever the text fits, whatever is wrong with the
  // names; the errors come in the command line's order.
  const std::optional<std::string> body = ti89::encode_text_body(text.codes);
  const ti89::TextBodyLayout layout = ti89::text_body_layout(text.codes);
  result.size = layout.size;
  result.size_at_least =
      input.whole_size > input.text.size() && decoded.rest == DecodedFile::no_end;
  if (body) {
    result.preview = preview_of(*body, changed_in_body(text, layout));
  }
  const std::string folder = name_codes(input.folder);
  const std::string variable = name_codes(input.variable);
  if (!is_folder_name(folder, single_byte)) {
    result.error = std::string(input.folder) + std::string(messages::bad_folder) +
                   ": a folder name may not hold /, \\ or :";
    return result;
  }
  if (!body) {
    result.error = subject + std::string(messages::too_long) + ": " +
                   (result.size_at_least ? "more than " : "") + with_commas(result.size) +
                   " bytes; a text variable holds at most " + with_commas(ti89::max_text_body_size);
    return result;
  }
  if (variable.empty()) {
    result.error = from_file && variable_for_file(input.file_name).empty()
                       ? subject + std::string(messages::no_variable) +
                             ": type a name in the variable name field"
                       : "The variable needs a name: type one in the variable name field";
    return result;
  }
  warn_about_name("The folder", input.folder, result.warnings);
  warn_about_name("The variable name", input.variable, result.warnings);
  warn_about_text(input, decoded, text, result.warnings);
  result.file = ti89::text_variable_file(ti89::make_name_field(folder),
                                         ti89::make_name_field(variable), *body);
  // A name that starts with a dot would be hidden, or refused, on saving;
  // the link software takes the folder from inside the file anyway.
  result.download_name = (folder.empty() ? "" : ti89::decode_codes(folder) + ".") +
                         ti89::decode_codes(variable) + ".89t";
  return result;
}

}  // namespace wexal::web
