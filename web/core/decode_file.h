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

// `by_page`: a code page the core has no table of, which the page's script
// decodes with the browser's own (TextDecoder), handing over UTF-8.
enum class Encoding : std::uint8_t { automatic, utf8, utf16, windows1252, bytes, by_page };

// Each encoding as the page's menu knows it ("utf8", or the browser's
// label) and offers it, and as the page says it was read ("UTF-8"), in the
// menu's order.
struct EncodingInfo {
  Encoding encoding;
  std::string_view value;
  std::string_view menu_name;
  std::string_view name;
};
inline constexpr std::array<EncodingInfo, 15> encodings = {{
    {Encoding::automatic, "auto", "Automatic", "Automatic"},
    {Encoding::utf8, "utf8", "UTF-8", "UTF-8"},
    {Encoding::utf16, "utf16", "UTF-16 (Unicode)", "UTF-16"},
    {Encoding::windows1252, "windows-1252", "Windows-1252 (Western Europe, ANSI)", "Windows-1252"},
    {Encoding::by_page, "windows-1250", "Windows-1250 (Central Europe)", "Windows-1250"},
    {Encoding::by_page, "windows-1251", "Windows-1251 (Cyrillic)", "Windows-1251"},
    {Encoding::by_page, "windows-1253", "Windows-1253 (Greek)", "Windows-1253"},
    {Encoding::by_page, "windows-1254", "Windows-1254 (Turkish)", "Windows-1254"},
    {Encoding::by_page, "windows-1257", "Windows-1257 (Baltic)", "Windows-1257"},
    {Encoding::by_page, "shift_jis", "Shift_JIS (Japanese)", "Shift_JIS"},
    {Encoding::by_page, "gbk", "GBK (Simplified Chinese)", "GBK"},
    {Encoding::by_page, "big5", "Big5 (Traditional Chinese)", "Big5"},
    {Encoding::by_page, "euc-kr", "EUC-KR (Korean)", "EUC-KR"},
    {Encoding::by_page, "macintosh", "Mac Roman (old Mac files)", "Mac Roman"},
    {Encoding::bytes, "bytes", "Bytes, unchanged", "bytes"},
}};

// The encoding the menu names `value`; automatic for any other.
Encoding encoding_of(std::string_view value);

// The menu's value of an encoding the core decodes itself ("utf8"); "" for
// one the page decodes.
std::string_view encoding_value(Encoding encoding);

// The ANSI code page that Windows takes for a language, and so "Automatic"
// for bytes that are neither UTF-8 nor UTF-16: found by the language's
// full tag, or else its first part; Windows-1252 for any other.
struct LanguageCodePage {
  std::string_view language;  // lower case
  std::string_view encoding;  // its value in `encodings`
};
inline constexpr std::array<LanguageCodePage, 26> language_code_pages = {{
    {"pl", "windows-1250"}, {"cs", "windows-1250"}, {"sk", "windows-1250"}, {"hu", "windows-1250"},
    {"sl", "windows-1250"}, {"hr", "windows-1250"}, {"ro", "windows-1250"}, {"ru", "windows-1251"},
    {"uk", "windows-1251"}, {"bg", "windows-1251"}, {"sr", "windows-1251"}, {"be", "windows-1251"},
    {"mk", "windows-1251"}, {"el", "windows-1253"}, {"tr", "windows-1254"}, {"az", "windows-1254"},
    {"lt", "windows-1257"}, {"lv", "windows-1257"}, {"et", "windows-1257"}, {"ja", "shift_jis"},
    {"zh-cn", "gbk"},       {"zh-sg", "gbk"},       {"zh", "gbk"},          {"zh-tw", "big5"},
    {"zh-hk", "big5"},      {"ko", "euc-kr"},
}};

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
// LF. Bytes keep the command line's rules exactly. By the page, `bytes` is
// the script's UTF-8, whose Ctrl-Z the script found in the file's bytes.
DecodedFile decode_file(std::string_view bytes, Encoding chosen);

// What Automatic takes the bytes for, as above.
Encoding found_encoding(std::string_view bytes);

// What Automatic takes the bytes for, as the menu names it: as above, but
// Mac Roman for bytes that are not UTF-8 whose lines end with CR alone, as
// an old Mac saved them (where Windows-1252 would make "Größe" "Grš§e").
std::string_view found_value(std::string_view bytes);

// Whether a text read as Windows-1252 reads like another language's bytes:
// many of its non-ASCII characters are symbols that Western text hardly
// has (as Polish, Turkish or Baltic letters become), or stand three or more
// in a row, as Cyrillic, Greek and East Asian letters do, where a Western
// accent stands among ASCII letters.
bool reads_like_another_language(std::string_view text);

// "UTF-8", "UTF-16", "Windows-1252" or "bytes" (a decoding is never
// automatic; one by the page is named by the page).
std::string_view encoding_name(Encoding encoding);

}  // namespace wexal::web
