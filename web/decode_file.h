#pragma once

// How the page reads a file's bytes: as the encoding the student saved it
// in (chosen, or found by the byte-order mark and the bytes), into UTF-8
// text for the calculator's character set, or as bytes passed through
// exactly as the command line passes them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ti89/text_body.h"

namespace wexal::web {

// How many of a file's (or typed text's UTF-8) bytes decide everything:
// each body byte comes from at most 4 bytes in any encoding (a character
// of 4 bytes, or a letter and its combining mark), so a prefix this long
// either holds the text's end (Ctrl-Z) or cannot fit, whatever follows. A
// huge file is refused as too long without being copied or decoded.
inline constexpr std::size_t deciding_prefix = 4 * (ti89::max_text_body_size + 1) + 3;

// The largest text file the page takes. A bigger one is refused by its size
// alone, whatever it holds, before a byte of it is read.
inline constexpr std::size_t largest_text_file = std::size_t{1} << 20U;

enum class Encoding : std::uint8_t { automatic, utf8, utf16, windows1252, bytes };

// Each encoding as the page's menu knows it ("utf8") and offers it, and as
// the page says it was read ("UTF-8"), in the menu's order.
struct EncodingInfo {
  Encoding encoding;
  std::string_view value;
  std::string_view menu_name;
  std::string_view name;
};
inline constexpr std::array<EncodingInfo, 5> encodings = {{
    {Encoding::automatic, "auto", "Automatic", "Automatic"},
    {Encoding::utf8, "utf8", "UTF-8", "UTF-8"},
    {Encoding::utf16, "utf16", "UTF-16 (Unicode)", "UTF-16"},
    {Encoding::windows1252, "windows-1252", "Windows-1252 (ANSI)", "Windows-1252"},
    {Encoding::bytes, "bytes", "Bytes, unchanged", "bytes"},
}};

// The encoding the menu names `value`; automatic for any other.
Encoding encoding_of(std::string_view value);

struct DecodedFile {
  Encoding encoding = Encoding::bytes;  // the one used: never automatic
  std::string text;                     // UTF-8 (bytes: the bytes), up to the end of the text
  // Where the input goes on after the Ctrl-Z that ended the text; no_end
  // when the text took the whole input.
  static constexpr std::size_t no_end = static_cast<std::size_t>(-1);
  std::size_t rest = no_end;
};

// Reads `bytes` as `chosen`. Automatic takes a UTF-8 byte-order mark as
// UTF-8, FF FE and FE FF as UTF-16, valid UTF-8 with any non-ASCII byte as
// UTF-8, and anything else as Windows-1252. A byte-order mark is dropped.
//
// The text ends at Ctrl-Z, as the command line's does: at the byte 0x1A
// for the byte encodings, at the character U+001A for UTF-16 (where a code
// unit such as that of К, U+041A, holds the byte 0x1A). In every decoding
// (all but bytes) a lone CR ends a line, as in old Mac files: it becomes an
// LF. Bytes keep the command line's rules exactly.
DecodedFile decode_file(std::string_view bytes, Encoding chosen);

// "UTF-8", "UTF-16", "Windows-1252" or "bytes" (a decoding is never
// automatic).
std::string_view encoding_name(Encoding encoding);

}  // namespace wexal::web
