#include "ti89/charset.h"

#include <map>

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

// The length of the UTF-8 character at the start of `text`, or 0 when it
// does not start with a well-formed one (overlong forms, surrogates and
// values past U+10FFFF included).
std::size_t utf8_length(std::string_view text) {
  if (text.empty()) {
    return 0;
  }
  const auto byte = [&](std::size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0U;
  };
  const auto follows = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
    return byte(i) >= low && byte(i) <= high;
  };
  const unsigned lead = byte(0);
  if (lead < 0x80) {
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    return follows(1) ? 2 : 0;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    const bool second = lead == 0xE0   ? follows(1, 0xA0)
                        : lead == 0xED ? follows(1, 0x80, 0x9F)
                                       : follows(1);
    return second && follows(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const bool second = lead == 0xF0   ? follows(1, 0x90)
                        : lead == 0xF4 ? follows(1, 0x80, 0x8F)
                                       : follows(1);
    return second && follows(2) && follows(3) ? 4 : 0;
  }
  return 0;
}

const std::map<std::string_view, char>& codes_by_text() {
  static const std::map<std::string_view, char> codes = [] {
    std::map<std::string_view, char> map;
    for (std::size_t code = 0; code < charset.size(); ++code) {
      map.emplace(charset[code], static_cast<char>(code));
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

// The code point of a well-formed UTF-8 character.
char32_t point_of(std::string_view character) {
  const auto lead = static_cast<unsigned char>(character[0]);
  char32_t point = character.size() == 1 ? lead : lead & (0x7FU >> character.size());
  for (const char byte : character.substr(1)) {
    point = (point << 6U) | (static_cast<unsigned char>(byte) & 0x3FU);
  }
  return point;
}

}  // namespace

EncodedText encode_utf8(std::string_view text) {
  constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
  if (text.starts_with(byte_order_mark)) {
    text.remove_prefix(byte_order_mark.size());
  }
  const std::map<std::string_view, char>& codes = codes_by_text();
  EncodedText encoded;
  encoded.codes.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = utf8_length(text);
    if (length == 0) {
      encoded.changes.push_back(
          {encoded.codes.size(), "", static_cast<unsigned char>(text[0]), '?'});
      encoded.codes += '?';
      text.remove_prefix(1);
      continue;
    }
    // A code of two code points, a letter and a combining mark, goes first.
    const std::size_t next = utf8_length(text.substr(length));
    const auto pair = next == 0 ? codes.end() : codes.find(text.substr(0, length + next));
    const auto single = codes.find(text.substr(0, length));
    if (pair != codes.end()) {
      encoded.codes += pair->second;
      text.remove_prefix(length + next);
    } else if (single != codes.end()) {
      encoded.codes += single->second;
      text.remove_prefix(length);
    } else {
      const std::string_view character = text.substr(0, length);
      encoded.changes.push_back({encoded.codes.size(), std::string(character),
                                 point_of(character), ascii_form(character)});
      encoded.codes += encoded.changes.back().to;
      text.remove_prefix(length);
    }
  }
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
    text += charset[static_cast<unsigned char>(code)];
  }
  return text;
}

}  // namespace wexal::ti89
