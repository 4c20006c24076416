#include "ti89/charset.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "ti89/plain_forms.h"

namespace wexal::ti89 {

// clang-format off
const std::array<std::string_view, 256> charset = {
    /* 0_ */ std::string_view("\0", 1), "\x01", "\x02", "\x03", "\x04", "\x05", "\x06", "\x07", "\x08", "\x09", "\x0A", "⤴", "\x0C", "\x0D", "⚓", "✓",
    /* 1_ */ "◾", "◂", "▸", "▴", "▾", "←", "→", "↑", "↓", "◀", "▶", "⬆", "∪", "∩", "⊂", "∈",
    /* 2_ */ " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    /* 3_ */ "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    /* 4_ */ "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    /* 5_ */ "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    /* 6_ */ "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    /* 7_ */ "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "◆",
    /* 8_ */ "α", "β", "Γ", "γ", "Δ", "δ", "ε", "ζ", "θ", "λ", "ξ", "Π", "π", "ρ", "Σ", "σ",
    /* 9_ */ "τ", "φ", "ψ", "Ω", "ω", "𝖤", "ℯ", "𝒊", "ʳ", "⊺", "x̅", "y̅", "≤", "≠", "≥", "∠",
    /* A_ */ "…", "¡", "¢", "£", "¤", "¥", "¦", "§", "√", "©", "ª", "«", "¬", "−", "®", "¯",
    /* B_ */ "°", "±", "²", "³", "´", "µ", "¶", "·", "⁺", "¹", "º", "»", "∂", "∫", "∞", "¿",
    /* C_ */ "À", "Á", "Â", "Ã", "Ä", "Å", "Æ", "Ç", "È", "É", "Ê", "Ë", "Ì", "Í", "Î", "Ï",
    /* D_ */ "Ð", "Ñ", "Ò", "Ó", "Ô", "Õ", "Ö", "×", "Ø", "Ù", "Ú", "Û", "Ü", "Ý", "Þ", "ß",
    /* E_ */ "à", "á", "â", "ã", "ä", "å", "æ", "ç", "è", "é", "ê", "ë", "ì", "í", "î", "ï",
    /* F_ */ "ð", "ñ", "ò", "ó", "ô", "õ", "ö", "÷", "ø", "ù", "ú", "û", "ü", "ý", "þ", "ÿ",};
// clang-format on

namespace {

// The well-formed UTF-8 byte sequences, by their first byte: the range the
// second byte must be in (narrower where it would otherwise allow overlong
// forms, surrogates or values past U+10FFFF) and the sequence's length.
struct Utf8Form {
  unsigned first_low, first_high, second_low, second_high;
  std::size_t length;
};
constexpr std::array<Utf8Form, 9> utf8_forms = {{
    {0x00, 0x7F, 0x00, 0xFF, 1},
    {0xC2, 0xDF, 0x80, 0xBF, 2},
    {0xE0, 0xE0, 0xA0, 0xBF, 3},
    {0xE1, 0xEC, 0x80, 0xBF, 3},
    {0xED, 0xED, 0x80, 0x9F, 3},
    {0xEE, 0xEF, 0x80, 0xBF, 3},
    {0xF0, 0xF0, 0x90, 0xBF, 4},
    {0xF1, 0xF3, 0x80, 0xBF, 4},
    {0xF4, 0xF4, 0x80, 0x8F, 4},
}};

}  // namespace

std::size_t utf8_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (const Utf8Form& form : utf8_forms) {
    if (text.empty() || byte(0) < form.first_low || byte(0) > form.first_high) {
      continue;
    }
    if (form.length == 1) {
      return 1;
    }
    if (text.size() < form.length || byte(1) < form.second_low || byte(1) > form.second_high) {
      return 0;
    }
    for (std::size_t i = 2; i < form.length; ++i) {
      if (byte(i) < 0x80 || byte(i) > 0xBF) {
        return 0;
      }
    }
    return form.length;
  }
  return 0;
}

namespace {

// char is signed on some machines and unsigned on others (s390x).
bool is_control(char code) {
  const auto byte = static_cast<unsigned char>(code);
  return byte <= '\r' && charset.at(byte).size() == 1;
}

// U+2400 plus the code, in UTF-8; the pictures live as long as the program.
std::string_view picture_of(char code) {
  static const std::array<std::string, 14> pictures = [] {
    std::array<std::string, 14> made;
    for (std::size_t code = 0; code < made.size(); ++code) {
      made.at(code) = std::string("\xE2\x90") + static_cast<char>(0x80 + code);
    }
    return made;
  }();
  return pictures.at(static_cast<unsigned char>(code));
}

const std::map<std::string_view, char>& codes_by_text() {
  static const std::map<std::string_view, char> codes = [] {
    std::map<std::string_view, char> map;
    for (std::size_t code = 0; code < charset.size(); ++code) {
      map.emplace(charset.at(code), static_cast<char>(code));
    }
    // The line breaks' pictures are left to the caller, who alone knows a
    // line end from the code in a line.
    for (char code = 0; code < '\r'; ++code) {
      if (is_control(code) && code != '\n') {
        map.emplace(picture_of(code), code);
      }
    }
    return map;
  }();
  return codes;
}

// Characters with no code that have a plain ASCII look-alike.
char ascii_form(std::string_view character) {
  static const std::map<std::string_view, char> forms = {
      {"\u2018", '\''}, {"\u2019", '\''}, {"\u201A", '\''}, {"\u201B", '\''}, {"\u2032", '\''},
      {"\u201C", '"'},  {"\u201D", '"'},  {"\u201E", '"'},  {"\u201F", '"'},  {"\u2033", '"'},
      {"\u2010", '-'},  {"\u2011", '-'},  {"\u2012", '-'},  {"\u2013", '-'},  {"\u2014", '-'},
      {"\u2015", '-'},  {"\u2043", '-'},  {"\u00A0", ' '},  {"\u2000", ' '},  {"\u2001", ' '},
      {"\u2002", ' '},  {"\u2003", ' '},  {"\u2004", ' '},  {"\u2005", ' '},  {"\u2006", ' '},
      {"\u2007", ' '},  {"\u2008", ' '},  {"\u2009", ' '},  {"\u200A", ' '},  {"\u202F", ' '},
      {"\u205F", ' '},  {"\u3000", ' '}};
  const auto form = forms.find(character);
  return form == forms.end() ? '?' : form->second;
}

// Characters, and a letter with a combining mark, that the calculator has
// under another code point: the text of the code to use.
const std::map<std::string_view, std::string_view>& look_alikes() {
  static const std::map<std::string_view, std::string_view> forms = {
      {"\u03BC", "\u00B5"},  // Greek mu: the micro sign
      {"\u2206", "\u0394"},  // increment (a Mac's Option-J): Delta
      {"\u2211", "\u03A3"},  // n-ary sum: Sigma
      {"\u220F", "\u03A0"},  // n-ary product: Pi
      {"\u2126", "\u03A9"},  // ohm: Omega
      {"\u2022", "\u00B7"},  // bullet, dot operator, bullet operator: middle dot
      {"\u22C5", "\u00B7"},   {"\u2219", "\u00B7"},
      {"\u2044", "/"},                                // fraction slash, division slash
      {"\u2215", "/"},        {"\u2217", "*"},        // asterisk operator
      {"x\u0304", "x\u0305"},                         // x and y with a macron: with the overline
      {"y\u0304", "y\u0305"}, {"\u0233", "y\u0305"},  // ȳ
  };
  return forms;
}

// The codes of `text` when each of its characters has a code or a
// look-alike; "" otherwise.
std::string codes_of(std::string_view text, const std::map<std::string_view, char>& codes) {
  std::string found;
  while (!text.empty()) {
    const std::size_t length = utf8_length(text);
    if (length == 0) {
      return "";
    }
    std::string_view character = text.substr(0, length);
    if (const auto alike = look_alikes().find(character); alike != look_alikes().end()) {
      character = alike->second;
    }
    const auto code = codes.find(character);
    if (code == codes.end()) {
      return "";
    }
    found += code->second;
    text.remove_prefix(length);
  }
  return found;
}

// The code point of a well-formed UTF-8 character.
char32_t point_of(std::string_view character) {
  const auto lead = static_cast<unsigned char>(character[0]);
  char32_t point = character.size() == 1 ? lead : lead & (0x7FU >> character.size());
  for (const char byte : character.substr(1)) {
    point = (point << 6U) | (static_cast<unsigned char>(byte) & 0x3FU);
  }
  return point;
}

// The code of a character of one code point, where the calculator has it:
// searched among numbers, which is what most of a text's characters need.
std::optional<char> code_of(char32_t point) {
  static const std::vector<std::pair<char32_t, char>> codes = [] {
    std::vector<std::pair<char32_t, char>> made;
    for (const auto& [text, code] : codes_by_text()) {
      if (utf8_length(text) == text.size()) {
        made.emplace_back(point_of(text), code);
      }
    }
    std::sort(made.begin(), made.end());
    return made;
  }();
  const auto found = std::lower_bound(
      codes.begin(), codes.end(), point,
      [](const std::pair<char32_t, char>& code, char32_t wanted) { return code.first < wanted; });
  if (found == codes.end() || found->first != point) {
    return std::nullopt;
  }
  return found->second;
}

// Characters that show nothing, which the calculator would show as '?':
// dropped. A byte-order mark at the start is no character of the text.
bool is_invisible(char32_t point) {
  return point == 0x00AD || (point >= 0x200B && point <= 0x200D) || point == 0x2060 ||
         point == 0xFEFF || point == 0x180E;
}

// What is written for a character with no code of its own.
std::string replacement(std::string_view character, const CompatibilityForms& forms,
                        const std::map<std::string_view, char>& codes) {
  // It has no code of its own: any code found is its look-alike's.
  if (std::string alike = codes_of(character, codes); !alike.empty()) {
    return alike;
  }
  if (const auto form = forms.find(character); form != forms.end() && form->second != character) {
    if (std::string found = codes_of(form->second, codes); !found.empty()) {
      return found;
    }
  }
  if (std::string plain = codes_of(plain_form(point_of(character)), codes); !plain.empty()) {
    return plain;
  }
  return {ascii_form(character)};
}

// Marks that combine with the character before them.
bool is_combining_mark(char32_t point) {
  return (point >= 0x0300 && point <= 0x036F) || (point >= 0x1AB0 && point <= 0x1AFF) ||
         (point >= 0x1DC0 && point <= 0x1DFF) || (point >= 0x20D0 && point <= 0x20FF) ||
         (point >= 0xFE20 && point <= 0xFE2F);
}

// The length of the character at the start of `text` with the combining
// marks that follow it.
std::size_t cluster_length(std::string_view text) {
  std::size_t end = utf8_length(text);
  while (end > 0 && end < text.size()) {
    const std::size_t next = utf8_length(text.substr(end));
    if (next == 0 || !is_combining_mark(point_of(text.substr(end, next)))) {
      break;
    }
    end += next;
  }
  return end;
}

// The length of the combining mark that follows the first `length` bytes
// of `text`; 0 where none does.
std::size_t mark_after(std::string_view text, std::size_t length) {
  const std::size_t next = utf8_length(text.substr(length));
  return next != 0 && is_combining_mark(point_of(text.substr(length, next))) ? next : 0;
}

// Appends the codes of `text` and their changes. `compose`: whether a
// letter and its marks are taken as what `forms` composes them into, never
// within what they composed into.
// NOLINTNEXTLINE(misc-no-recursion): once at most, with compose false
void encode_into(EncodedText& encoded, std::string_view text, const CompatibilityForms& forms,
                 bool compose) {
  const std::map<std::string_view, char>& codes = codes_by_text();
  while (!text.empty()) {
    const std::size_t length = utf8_length(text);
    if (length == 0) {
      encoded.changes.push_back(
          {encoded.codes.size(), "", static_cast<unsigned char>(text[0]), "?"});
      encoded.codes += '?';
      text.remove_prefix(1);
      continue;
    }
    // A letter and its combining marks (a Mac writes é so, NFD) are the
    // character the browser composes them into (NFC), as typed text is.
    const std::size_t cluster = compose && !forms.empty() ? cluster_length(text) : length;
    if (const auto composed = cluster > length ? forms.find(text.substr(0, cluster)) : forms.end();
        composed != forms.end()) {
      encode_into(encoded, composed->second, forms, false);
      text.remove_prefix(cluster);
      continue;
    }
    // A code of two code points, a letter and a combining mark, goes first;
    // so does a letter and a mark that look like one.
    const std::size_t next = mark_after(text, length);
    const std::string_view two = text.substr(0, length + next);
    const auto pair = next == 0 ? codes.end() : codes.find(two);
    const auto pair_alike = next == 0 ? look_alikes().end() : look_alikes().find(two);
    const std::optional<char> single = code_of(point_of(text.substr(0, length)));
    if (pair != codes.end()) {
      encoded.codes += pair->second;
      text.remove_prefix(length + next);
    } else if (pair_alike != look_alikes().end()) {
      encoded.changes.push_back({encoded.codes.size(), std::string(two),
                                 point_of(two.substr(length)),
                                 std::string(1, codes.at(pair_alike->second))});
      encoded.codes += encoded.changes.back().to;
      text.remove_prefix(length + next);
    } else if (single) {
      encoded.codes += *single;
      text.remove_prefix(length);
    } else {
      const std::string_view character = text.substr(0, length);
      const char32_t point = point_of(character);
      encoded.changes.push_back({encoded.codes.size(), std::string(character), point,
                                 is_invisible(point) ? "" : replacement(character, forms, codes)});
      encoded.codes += encoded.changes.back().to;
      text.remove_prefix(length);
    }
  }
}

}  // namespace

EncodedText encode_utf8(std::string_view text, const CompatibilityForms& forms) {
  constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
  if (text.starts_with(byte_order_mark)) {
    text.remove_prefix(byte_order_mark.size());
  }
  EncodedText encoded;
  encoded.codes.reserve(text.size());
  encode_into(encoded, text, forms, true);
  return encoded;
}

bool is_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t length = utf8_length(bytes);
    if (length == 0) {
      return false;
    }
    bytes.remove_prefix(length);
  }
  return true;
}

std::string decode_codes(std::string_view codes) {
  std::string text;
  for (const char code : codes) {
    text += charset.at(static_cast<unsigned char>(code));
  }
  return text;
}

std::string_view shown_code(char code) {
  return is_control(code) ? picture_of(code) : charset.at(static_cast<unsigned char>(code));
}

std::string shown_codes(std::string_view codes) {
  std::string text;
  for (const char code : codes) {
    text += shown_code(code);
  }
  return text;
}

}  // namespace wexal::ti89
