#pragma once

// The naming rules that the program and the web page share: where a path's
// file name starts, the base name, the cut to the calculator's 8-byte
// names, which folder names can be used, and which names the calculator
// itself takes.

#include <cstddef>
#include <string>
#include <string_view>

namespace wexal {

// Backslash, slash and colon all end a path's directory part, on every
// platform, so Windows-style paths give the same names everywhere.
inline constexpr std::string_view path_separators = "\\/:";

// The size in bytes of the character that `text` starts with, in the
// character set that a name is written in. Names are walked character by
// character: in a two-byte code page a trail byte may equal '\\', and a
// cut must not split a character.
using CharacterSize = std::size_t (*)(std::string_view text);

// Every byte a character of its own.
std::size_t single_byte(std::string_view text);

// UTF-8 sequences when the whole of `name` is valid UTF-8, single bytes
// otherwise: a name in another encoding keeps the plain byte rules.
CharacterSize utf8_or_bytes(std::string_view name);

// Where the file name of `path` starts: after its last separator of any
// kind, 0 when it has none.
std::size_t file_name_start(std::string_view path, CharacterSize size);

// The file name of `path` without its last extension.
std::string_view base_name(std::string_view path, CharacterSize size);

// `name` cut to the 8 bytes that the calculator keeps of a name, at the
// end of a whole character.
std::string_view cut_name(std::string_view name, CharacterSize size);

// A folder name becomes part of the output path: a separator in it would
// let the output escape the input's directory.
bool is_folder_name(std::string_view folder, CharacterSize size);

// Whether the calculator takes a name, given as its codes: letters (ASCII,
// Greek and accented Latin), digits and _, starting with a letter. The
// program writes any name; the page warns about one the calculator refuses.
bool calculator_accepts(std::string_view codes);

// Whether the calculator takes two names, given as its codes, for one: it
// keeps names in lower case, so letters in either case are the same.
bool same_name(std::string_view one, std::string_view other);

// A name the calculator takes, made from the codes of one it refuses, as
// UTF-8: each run of other characters becomes one _, none first, a digit
// first gets an x before it, and the whole is cut to 8, with no _ last;
// `fallback` where nothing is left.
std::string suggested_name(std::string_view codes, std::string_view fallback);

}  // namespace wexal
