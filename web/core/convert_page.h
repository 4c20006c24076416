#pragma once

// What the web page does with what the user gives it: the text, typed or
// from a file, encoded through the calculator's character set or taken as
// bytes; the names, checked by the command line's rules; the messages that
// say how to fix what is wrong; and the file, with the preview of the text
// as the calculator will hold it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "change_list.h"
#include "decode_file.h"
#include "preview.h"
#include "ti89/charset.h"
#include "ti89/models.h"

namespace wexal::web {

enum class Source { typed, file };

struct PageInput {
  Source source = Source::typed;
  Encoding encoding = Encoding::automatic;  // of a file; typed text is UTF-8
  std::string_view text;                    // typed text (UTF-8, NFC) or the file's bytes
  // UTF-8; of typed text, the file it was edited from, if any, whose name
  // may have given the variable's.
  std::string_view file_name;
  std::string_view folder;    // UTF-8, as typed
  std::string_view variable;  // UTF-8, as typed
  // The text's characters with their compatibility forms (NFKC), found by
  // the script: "character TAB form LF" each, any order; may be empty.
  std::string_view compatibility = {};
  // How long the text or the file is in all, where the script handed over
  // only its deciding prefix; 0: all of it is `text`.
  std::size_t whole_size = 0;
  ti89::Model model = ti89::Model::ti89;  // of the file made
  // Of a calculator file (`text` is then all of it): which of its texts.
  std::size_t text_index = 0;
  // Of a file the script decoded (Encoding::by_page): the encoding's name,
  // how many of the file's bytes `text` comes from, and where the file goes
  // on after the Ctrl-Z that ended the text, if one did.
  struct ByPage {
    std::string_view name;
    std::size_t looked_at = 0;
    std::size_t rest = DecodedFile::no_end;
  } by_page = {};
};

// The field that an error is about, for the page to mark: the input is
// the text box or, while a file's text is unedited, the file.
enum class Field : std::uint8_t { none, folder, variable, input };

struct PageResult {
  std::string error;  // the one message when no file can be made
  Field error_field = Field::none;
  std::vector<std::string> warnings;
  std::vector<ChangeEntry> changes;  // each character changed
  std::size_t size = 0;              // of the body, in bytes, fitting or not
  bool too_long = false;             // the text does not fit in one variable
  // A name the calculator refuses, made into one it takes; "" when it
  // takes the name as it is.
  std::string suggested_folder;
  std::string suggested_variable;
  bool size_at_least = false;  // more of the input was not looked at
  // "UTF-8", "UTF-16", "Windows-1252", "bytes" or "calculator file"
  std::string encoding_used;
  std::vector<PreviewLine> preview;
  std::string file;           // the .89t file, when there is no error
  std::string download_name;  // <folder>.<variable> and the model's extension
};

PageResult convert_page(const PageInput& input);

// The text that a file's bytes decode to, in UTF-8, as the text box shows
// it and for the script to find the compatibility forms of its characters;
// in bytes, each byte as the calculator's character. Of a calculator file,
// its text number `text_index`, a line for each of the calculator's.
std::string decoded_text(std::string_view bytes, Encoding encoding, std::string_view file_name = {},
                         std::size_t text_index = 0);

// What a file holds, for the page to make a note of each text in it: the
// texts of a calculator file, and the variables it leaves out; a text
// file, or a file that cannot be read, is one note.
struct OpenedFile {
  bool calculator = false;
  ti89::Model model = ti89::Model::ti89;
  struct Text {
    std::string folder;  // UTF-8, as the calculator shows it
    std::string variable;
  };
  std::vector<Text> texts;
  std::vector<std::string> warnings;
};
OpenedFile open_file(std::string_view bytes, std::string_view file_name);

// The compatibility forms that the script lists, "character TAB form LF"
// each.
ti89::CompatibilityForms compatibility_forms(std::string_view listed);

// The variable name that the command line derives from a file name (the
// name without its last extension, cut to 8 codes), in UTF-8.
std::string variable_for_file(std::string_view file_name);

}  // namespace wexal::web
