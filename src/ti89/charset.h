#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace wexal::ti89 {

// The calculator's character set: the text that each of the 256 codes
// shows, in UTF-8. Codes 0x00 to 0x0D that are not glyphs stand for the
// control characters of the same value; a few codes are two code points
// (x and y with a combining overline).
// NOLINTNEXTLINE(bugprone-dynamic-static-initializers): a declaration; the .cc initialises it
extern const std::array<std::string_view, 256> charset;

// A character that has no code, and what was written for it.
struct CharChange {
  std::size_t offset;  // of the first code written, in the encoded bytes
  std::string from;    // the character in UTF-8; empty for a byte that is not UTF-8
  char32_t point;      // the character's code point (of its first, with a mark), or that byte
  std::string to;      // the codes written: one, or a few (a ligature, a fraction, EUR);
                       // none for a character dropped
};

// Characters, each with its Unicode compatibility form (NFKC of the
// character alone), and letters with their combining marks, each with the
// character they compose into (NFC), all in UTF-8: what the page's script
// finds for the characters of a text, as the core has no Unicode tables.
using CompatibilityForms = std::map<std::string, std::string, std::less<>>;

struct EncodedText {
  std::string codes;
  std::vector<CharChange> changes;
};

// Encodes UTF-8 text in the calculator's character set. A character with a
// code gets it. One without tries, in turn: a look-alike the calculator has
// under another code point (μ for µ, ∆ for Δ, x with a combining macron for
// x̅, • for ·, the fraction slash for /); its compatibility form from
// `forms`, when every character of that has a code or a look-alike (ﬁ, ₂,
// ½); its closest plain form, as glibc's iconv transliterates it (ł as l,
// œ as oe, € as EUR); the ASCII form of typographic quotes, dashes and
// unusual spaces. What is still without a code, and every byte that is not
// UTF-8, becomes '?'. Characters that show nothing (the soft hyphen,
// zero-width spaces and joiners, the word joiner, a byte-order mark inside
// the text, the Mongolian vowel separator) are dropped: written as nothing.
// Each of these is listed. A leading byte-order mark is dropped unlisted.
// A letter with combining marks that `forms` composes is encoded as that
// composed character, so that NFD and NFC text give the same codes.
EncodedText encode_utf8(std::string_view text, const CompatibilityForms& forms = {});

// The length of the UTF-8 character at the start of `text`, or 0 when it
// does not start with a well-formed one.
std::size_t utf8_length(std::string_view text);

// Whether `bytes` is well-formed UTF-8.
bool is_utf8(std::string_view bytes);

// The UTF-8 text of the codes.
std::string decode_codes(std::string_view codes);

// A code as a text shows it where a control character would be invisible,
// or would end the line: the codes 0x00 to 0x0D that stand for control
// characters as their Unicode control pictures (U+2400 and up).
// encode_utf8 takes each picture back to its code, but those of 0x0A and
// 0x0D, which would end the line: they are changed to '?', and a caller
// that builds lines itself can put the code in their place (see
// line_feed_picture).
std::string_view shown_code(char code);

inline constexpr std::string_view line_feed_picture = "\u240A";

// The codes of a line as shown_code shows them.
std::string shown_codes(std::string_view codes);

}  // namespace wexal::ti89
