#include "convert_page.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <span>

#include "hex.h"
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

// A code as the preview shows it: control codes as their pictures (U+2400
// and up), so that nothing the calculator gets is invisible.
std::string shown(unsigned char code) {
  if (code <= 0x0D && code != 0x0B) {
    const auto picture = static_cast<char>(0x80 + code);
    return std::string("\xE2\x90") + picture;
  }
  return std::string(ti89::charset.at(code));
}

// The body's bytes that stand for changed characters. Each code of the
// text keeps its place in the body, moved on by the blank that opens the
// first line and by each line end that grows: an LF becomes 0x0D 0x20, a
// CR LF stays two bytes.
std::vector<bool> changed_in_body(const ti89::EncodedText& text, std::size_t body_size) {
  std::vector<bool> changed(body_size, false);
  std::size_t next = 0;
  std::size_t grown = 0;
  for (const ti89::CharChange& change : text.changes) {
    for (; next < change.offset; ++next) {
      if (text.codes[next] == '\n' && (next == 0 || text.codes[next - 1] != '\r')) {
        ++grown;
      }
    }
    for (std::size_t i = 0; i < change.to.size(); ++i) {
      changed.at(1 + change.offset + grown + i) = true;
    }
  }
  return changed;
}

std::vector<PreviewLine> preview_of(std::string_view body, const std::vector<bool>& changed) {
  std::vector<PreviewLine> lines;
  const std::size_t end = body.size() - 2;  // before 0x00 0xE0
  for (std::size_t start = 0; start <= end;) {
    std::size_t stop = body.find('\r', start);
    stop = stop == std::string_view::npos || stop > end ? end : stop;
    PreviewLine line;
    if (start == stop) {
      line.flag = "has no mark byte";
    } else if (body[start] != ' ') {
      line.flag = "starts with the mark " + shown(static_cast<unsigned char>(body[start])) +
                  " instead of a blank";
    }
    for (std::size_t at = start + 1; at < stop; ++at) {
      if (line.parts.empty() || line.parts.back().changed != changed[at]) {
        line.parts.push_back({"", changed[at]});
      }
      line.parts.back().text += shown(static_cast<unsigned char>(body[at]));
    }
    lines.push_back(std::move(line));
    start = stop + 1;
  }
  return lines;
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

}  // namespace

std::string variable_for_file(std::string_view file_name) {
  return ti89::decode_codes(name_codes(base_name(file_name, utf8_or_bytes(file_name))));
}

std::string decoded_text(std::string_view bytes, Encoding encoding) {
  DecodedFile decoded = decode_file(bytes, encoding);
  return decoded.encoding == Encoding::bytes ? std::string() : std::move(decoded.text);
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
  if (body) {
    result.preview = preview_of(*body, changed_in_body(text, body->size()));
  }
  const std::string folder = name_codes(input.folder);
  const std::string variable = name_codes(input.variable);
  if (!is_folder_name(folder, single_byte)) {
    result.error = std::string(input.folder) + std::string(messages::bad_folder);
    return result;
  }
  if (!body) {
    result.error = subject + std::string(messages::too_long);
    return result;
  }
  if (variable.empty()) {
    result.error = from_file && variable_for_file(input.file_name).empty()
                       ? subject + std::string(messages::no_variable)
                       : "The variable needs a name: type one in the variable name field";
    return result;
  }
  for (const std::string& name : {folder, variable}) {
    if (!name.empty() && !calculator_accepts(name)) {
      result.warnings.push_back(ti89::decode_codes(name) +
                                " may be refused by the calculator: its names are letters, "
                                "digits and _, starting with a letter");
    }
  }
  result.file = ti89::text_variable_file(ti89::make_name_field(folder),
                                         ti89::make_name_field(variable), *body);
  result.download_name = ti89::decode_codes(folder) + "." + ti89::decode_codes(variable) + ".89t";
  return result;
}

namespace {

std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) {
    text += piece;
  }
  return text;
}

std::string quoted(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (byte < 0x20) {
      std::string escape = "\\u0000";
      put_hex(std::span<char>(escape).subspan(4), byte);
      json += escape;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

// Items already in JSON, as a JSON list.
std::string list_of(const std::vector<std::string>& items) {
  std::string json = "[";
  for (const std::string& item : items) {
    json.append(json.size() > 1 ? "," : "").append(item);
  }
  return json + "]";
}

std::string list(const std::vector<std::string>& texts) {
  std::vector<std::string> items;
  items.reserve(texts.size());
  for (const std::string& text : texts) {
    items.push_back(quoted(text));
  }
  return list_of(items);
}

}  // namespace

namespace {

std::string change_json(const ChangeEntry& change) {
  std::vector<std::string> lines;
  lines.reserve(change.lines.size());
  for (const std::size_t line : change.lines) {
    lines.push_back(std::to_string(line));
  }
  return joined({R"({"shown":)", quoted(change.shown), R"(,"code":)", quoted(change.code),
                 R"(,"became":)", quoted(change.became), R"(,"count":)",
                 std::to_string(change.count), R"(,"lines":)", list_of(lines), "}"});
}

}  // namespace

std::string to_json(const PageResult& result) {
  std::vector<std::string> changes;
  changes.reserve(result.changes.size());
  for (const ChangeEntry& change : result.changes) {
    changes.push_back(change_json(change));
  }
  std::vector<std::string> lines;
  for (const PreviewLine& line : result.preview) {
    std::vector<std::string> parts;
    for (const PreviewPart& part : line.parts) {
      parts.push_back(joined({"[", quoted(part.text), part.changed ? ",1]" : ",0]"}));
    }
    lines.push_back(
        joined({R"({"flag":)", quoted(line.flag), R"(,"parts":)", list_of(parts), "}"}));
  }
  return joined({R"({"error":)", quoted(result.error), R"(,"warnings":)", list(result.warnings),
                 R"(,"changes":)", list_of(changes), R"(,"encoding":)",
                 quoted(result.encoding_used), R"(,"download":)", quoted(result.download_name),
                 R"(,"preview":)", list_of(lines), "}"});
}

}  // namespace wexal::web
