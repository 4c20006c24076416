/*
 * Writes JSON by joining strings, without a JSON library. Text goes in through `quoted`, numbers
 * through `std::to_string`, and pieces that are JSON already go through `list_of` or straight into
 * `joined`, which escapes nothing. The larger reports are built from the bottom up: the items of a
 * list first, then the list, then the object around it. Member names and their order are fixed in
 * raw string literals. Nothing is remembered here between calls; what the page shows is kept by
 * the caller, in the `shown` that `changed_lines_json` reads and replaces.
 */
#include "report_json.h"

#include <array>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "ti89/hex.h"
#include "ti89/text_body.h"

namespace wexal::web {

namespace {

// The pieces are views, often of temporary strings such as the result of `quoted`. Those live
// until the end of the full expression holding the call, so the list has to be written in the call
// itself and not kept in a variable first.
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) {
    text += piece;
  }
  return text;
}

}  // namespace

// Bytes from 0x80 up pass through as they are, so UTF-8 stays UTF-8, and the result is valid JSON
// only when `text` is valid UTF-8.
std::string quoted(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
    // Where `char` is signed, a byte such as 0xE2 is negative and would count as below 0x20; the
    // cast keeps it out of the escapes.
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

namespace {

// Items already in JSON, as a JSON list.
std::string list_of(const std::vector<std::string>& items) {
  std::string json = "[";
  for (const std::string& item : items) {
    // The text is longer than the bracket alone once an item is in, so the first item gets no
    // comma. This relies on items being JSON, which is never empty.
    json.append(json.size() > 1 ? "," : "").append(item);
  }
  return json + "]";
}

}  // namespace

// For plain texts, which still need quotes and escapes; `list_of` takes its items as they are.
std::string list(const std::vector<std::string>& texts) {
  std::vector<std::string> items;
  items.reserve(texts.size());
  for (const std::string& text : texts) {
    items.push_back(quoted(text));
  }
  return list_of(items);
}

namespace {

// As the page names them, in the order of Field.
constexpr std::array<std::string_view, 4> field_names = {"", "folder", "variable", "input"};

// The line numbers become bare JSON numbers, so they go through `list_of`; `list` would make
// strings of them.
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

// A part is a list of two, its text and 1 or 0 for changed: "a", unchanged, gives ["a",0].
// `changed_lines_json` compares this text to tell whether a line changed, so whatever the page
// should notice has to be in it.
std::string line_json(const PreviewLine& line) {
  std::vector<std::string> parts;
  for (const PreviewPart& part : line.parts) {
    parts.push_back(joined({"[", quoted(part.text), part.changed ? ",1]" : ",0]"}));
  }
  return joined({R"({"flag":)", quoted(line.flag), R"(,"parts":)", list_of(parts), "}"});
}

}  // namespace

std::string to_json(const PageResult& result) {
  std::vector<std::string> lines;
  lines.reserve(result.preview.size());
  for (const PreviewLine& line : result.preview) {
    lines.push_back(line_json(line));
  }
  return to_json(result, list_of(lines));
}

// Lines are compared by position, not matched up: a line inserted at the top moves the others
// down, and each one that differs from what stood at its new index is sent. With a, b shown and c,
// b, d now, indexes 0 and 2 are sent and the count is 3.
std::string changed_lines_json(const std::vector<PreviewLine>& lines,
                               std::vector<std::string>& shown, bool fresh) {
  std::vector<std::string> changed;
  std::vector<std::string> now;
  now.reserve(lines.size());
  for (std::size_t index = 0; index < lines.size(); ++index) {
    now.push_back(line_json(lines[index]));
    // The size test has to come before `shown[index]`, which would read past the end when the
    // preview has grown.
    if (fresh || index >= shown.size() || shown[index] != now.back()) {
      // The line's JSON is quoted a second time, so it arrives as a string inside the report and
      // parsing the report does not parse the line.
      changed.push_back(joined({"[", std::to_string(index), ",", quoted(now.back()), "]"}));
    }
  }
  // Only after the loop, which still needs the old lines. Lines past the new end are forgotten, so
  // one that comes back later is sent again.
  shown = std::move(now);
  return joined(
      {R"({"count":)", std::to_string(lines.size()), R"(,"changed":)", list_of(changed), "}"});
}

std::string to_json(const PageResult& result, std::string_view preview) {
  std::vector<std::string> changes;
  changes.reserve(result.changes.size());
  for (const ChangeEntry& change : result.changes) {
    changes.push_back(change_json(change));
  }
  // `error_field` is an index into `field_names`, so the enum and that array must keep the same
  // order; `at` refuses a value past the last name instead of reading beyond it. `preview` goes in
  // unquoted and has to be complete JSON.
  return joined({R"({"error":)",
                 quoted(result.error),
                 R"(,"field":)",
                 quoted(field_names.at(static_cast<std::size_t>(result.error_field))),
                 R"(,"warnings":)",
                 list(result.warnings),
                 R"(,"changes":)",
                 list_of(changes),
                 R"(,"size":)",
                 std::to_string(result.size),
                 R"(,"sizeAtLeast":)",
                 result.size_at_least ? "true" : "false",
                 R"(,"tooLong":)",
                 result.too_long ? "true" : "false",
                 R"(,"suggestedFolder":)",
                 quoted(result.suggested_folder),
                 R"(,"suggestedVariable":)",
                 quoted(result.suggested_variable),
                 R"(,"encoding":)",
                 quoted(result.encoding_used),
                 R"(,"download":)",
                 quoted(result.download_name),
                 R"(,"preview":)",
                 preview,
                 "}"});
}

std::string to_json(const ti89::link::Step& step, const ti89::link::Sending& sending) {
  namespace link = ti89::link;
  std::vector<std::string> sizes;
  for (const std::string& transfer : step.out) {
    sizes.push_back(std::to_string(transfer.size()));
  }
  // In the order of `link::State`, whose value is the index below; a state added or moved there
  // needs the same change here.
  constexpr std::array<std::string_view, 4> states = {"running", "sent", "failed", "asking"};
  // The closing message is asked for only once the state is `sent`; in any other state "said" is
  // an empty string. The size for "in" depends on the device of the sending, not on the step.
  return joined({R"({"state":)", quoted(states.at(static_cast<std::size_t>(step.state))),
                 R"(,"pause":)", std::to_string(step.pause_ms), R"(,"out":)", list_of(sizes),
                 R"(,"wait":)", std::to_string(step.wait_ms), R"(,"in":)",
                 std::to_string(link::in_size(sending.device)), R"(,"acknowledged":)",
                 std::to_string(step.acknowledged), R"(,"total":)", std::to_string(step.total),
                 R"(,"problem":)", quoted(step.problem), R"(,"said":)",
                 quoted(step.state == link::State::sent ? link::sent_message(sending) : ""), "}"});
}

// Extends the report of a plain step, so the members of a sending are here too, under the same
// names.
std::string receiving_json(const ti89::link::Step& step, const ti89::link::Sending& sending,
                           const std::vector<std::string>& files) {
  std::vector<std::string> listing;
  listing.reserve(sending.listing.size());
  for (const ti89::link::Listed& entry : sending.listing) {
    listing.push_back(
        joined({R"({"folder":)", quoted(entry.folder), R"(,"name":)", quoted(entry.name),
                R"(,"type":)", std::to_string(entry.type), R"(,"size":)",
                std::to_string(entry.size), R"(,"locked":)", entry.locked ? "true" : "false",
                R"(,"archived":)", entry.archived ? "true" : "false", "}"}));
  }
  std::vector<std::string> sizes;
  sizes.reserve(files.size());
  for (const std::string& file : files) {
    sizes.push_back(std::to_string(file.size()));
  }
  std::string report = to_json(step, sending);
  // Takes off the closing brace so that more members can follow in the same object. It works only
  // while `to_json` ends with that brace and nothing after it.
  report.pop_back();
  // The model taken: a Titanium on its own port, and through the cable the
  // one the listing told, when a TI-92 Plus and a Voyage 200 share the ID.
  return joined({report, R"(,"listing":)", list_of(listing), R"(,"files":)", list_of(sizes),
                 R"(,"model":)", quoted(ti89::model_info(sending.model).value), "}"});
}

// The members are the same whether or not `calculator` is true; a file without texts gives an
// empty list.
std::string to_json(const OpenedFile& opened) {
  std::vector<std::string> texts;
  texts.reserve(opened.texts.size());
  for (const OpenedFile::Text& text : opened.texts) {
    texts.push_back(joined(
        {R"({"folder":)", quoted(text.folder), R"(,"variable":)", quoted(text.variable), "}"}));
  }
  return joined({R"({"calculator":)", opened.calculator ? "true" : "false", R"(,"model":)",
                 quoted(ti89::model_info(opened.model).value), R"(,"texts":)", list_of(texts),
                 R"(,"warnings":)", list(opened.warnings), "}"});
}

// The group file's bytes are left out; only its download name is here.
std::string to_json(const GroupResult& result) {
  return joined({R"({"problems":)", list(result.problems), R"(,"clashes":)", list(result.clashes),
                 R"(,"freeNames":)", list(result.free_names), R"(,"download":)",
                 quoted(result.download_name), "}"});
}

std::string facts_json() {
  std::vector<std::string> models;
  std::vector<std::string> signatures;
  for (const ti89::ModelInfo& model : ti89::models) {
    models.push_back(
        joined({R"({"value":)", quoted(model.value), R"(,"name":)", quoted(model.name),
                R"(,"text":)", quoted(model.text_extension), R"(,"group":)",
                quoted(model.group_extension), R"(,"menu":)", quoted(model.menu_name), "}"}));
    // Added in the same loop as the models, so a signature has its model's index. Two models may
    // share one, and it is then listed twice on purpose of that pairing.
    signatures.emplace_back(model.signature);
  }
  // This local list hides the table of the same name, which is why the loop below says
  // `web::encodings`.
  std::vector<std::string> encodings;
  encodings.reserve(web::encodings.size());
  for (const EncodingInfo& encoding : web::encodings) {
    encodings.push_back(
        joined({R"({"value":)", quoted(encoding.value), R"(,"name":)", quoted(encoding.name),
                R"(,"menu":)", quoted(encoding.menu_name), R"(,"byPage":)",
                encoding.encoding == Encoding::by_page ? "true" : "false", "}"}));
  }
  std::vector<std::string> languages;
  languages.reserve(language_code_pages.size());
  for (const LanguageCodePage& language : language_code_pages) {
    // A pair as a list of two strings, the language first and its encoding second.
    languages.push_back(list({std::string(language.language), std::string(language.encoding)}));
  }
  namespace link = ti89::link;
  // The two ways to a calculator over USB, as the browser names a device.
  const std::string usb = joined({R"({"devices":[{"vendorId":)",
                                  std::to_string(link::vendor),
                                  R"(,"productId":)",
                                  std::to_string(link::titanium_product),
                                  R"(,"device":"titanium"},{"vendorId":)",
                                  std::to_string(link::vendor),
                                  R"(,"productId":)",
                                  std::to_string(link::cable_product),
                                  R"(,"device":"cable"}],"configuration":)",
                                  std::to_string(link::configuration),
                                  R"(,"interface":)",
                                  std::to_string(link::interface_number),
                                  R"(,"in":)",
                                  std::to_string(link::in_endpoint),
                                  R"(,"out":)",
                                  std::to_string(link::out_endpoint),
                                  R"(,"cableLimit":)",
                                  std::to_string(link::cable_largest_text),
                                  R"(,"answerWait":)",
                                  std::to_string(link::answer_wait_ms),
                                  "}"});
  // `usb` is an object already and goes in unquoted. Its IDs are decimal, since JSON has no
  // hexadecimal numbers: 0x0451 is written as 1105.
  return joined({R"({"models":)", list_of(models), R"(,"encodings":)", list_of(encodings),
                 R"(,"languages":)", list_of(languages), R"(,"signatures":)", list(signatures),
                 R"(,"limit":)", std::to_string(ti89::max_text_body_size), R"(,"largest":)",
                 std::to_string(largest_text_file), R"(,"prefix":)",
                 std::to_string(deciding_prefix), R"(,"usb":)", usb, "}"});
}

}  // namespace wexal::web
