#include "decode_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ti89/charset.h"

namespace wexal::web {

namespace {

// Windows-1252's bytes 0x80 to 0x9F; the five it leaves unused keep their
// C1 control characters, as browsers read them. The other bytes are
// Latin-1's: the byte's own code point.
constexpr std::array<char16_t, 32> windows1252_high = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void append_utf8(std::string& text, char32_t point) {
  const auto byte = [](char32_t value) { return static_cast<char>(value); };
  if (point < 0x80) {
    text += byte(point);
  } else if (point < 0x800) {
    text += byte(0xC0 | (point >> 6U));
    text += byte(0x80 | (point & 0x3FU));
  } else if (point < 0x10000) {
    text += byte(0xE0 | (point >> 12U));
    text += byte(0x80 | ((point >> 6U) & 0x3FU));
    text += byte(0x80 | (point & 0x3FU));
  } else {
    text += byte(0xF0 | (point >> 18U));
    text += byte(0x80 | ((point >> 12U) & 0x3FU));
    text += byte(0x80 | ((point >> 6U) & 0x3FU));
    text += byte(0x80 | (point & 0x3FU));
  }
}

// A lone CR becomes an LF; CR LF stays, for the body's own rule.
std::string with_lone_crs_ended(std::string_view text) {
  std::string lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == '\r' && (i + 1 == lines.size() || lines[i + 1] != '\n')) {
      lines[i] = '\n';
    }
  }
  return lines;
}

std::string from_windows1252(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    append_utf8(text, byte >= 0x80 && byte <= 0x9F ? windows1252_high.at(byte - 0x80U) : byte);
  }
  return text;
}

// Code units in either byte order; a lone surrogate is U+FFFD, which the
// character set then shows as a change. An odd last byte is dropped.
std::string from_utf16(std::string_view bytes, bool big_endian, std::size_t& rest) {
  const auto unit = [&](std::size_t at) {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    return static_cast<char32_t>(big_endian ? (first << 8U) | second : (second << 8U) | first);
  };
  std::string text;
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    char32_t point = unit(at);
    if (point >= 0xD800 && point <= 0xDBFF && at + 3 < bytes.size() && unit(at + 2) >= 0xDC00 &&
        unit(at + 2) <= 0xDFFF) {
      point = 0x10000 + ((point - 0xD800) << 10U) + (unit(at + 2) - 0xDC00);
      at += 2;
    } else if (point >= 0xD800 && point <= 0xDFFF) {
      point = 0xFFFD;
    }
    if (point == 0x1A) {
      rest = at + 2;
      break;
    }
    append_utf8(text, point);
  }
  return text;
}

// libc++ 14, the page's library, has no std::ranges algorithms.
bool holds_non_ascii(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

Encoding found_encoding(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    return Encoding::utf8;
  }
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    return Encoding::utf16;
  }
  const std::string_view text = bytes.substr(0, bytes.find('\x1A'));
  return holds_non_ascii(text) && ti89::is_utf8(text) ? Encoding::utf8 : Encoding::windows1252;
}

std::string_view found_value(std::string_view bytes) {
  const Encoding found = found_encoding(bytes);
  const std::string_view text = bytes.substr(0, bytes.find('\x1A'));
  const bool old_mac =
      text.find('\r') != std::string_view::npos && text.find('\n') == std::string_view::npos;
  return found == Encoding::windows1252 && old_mac ? "macintosh" : encoding_value(found);
}

DecodedFile decode_file(std::string_view bytes, Encoding chosen) {
  const Encoding encoding = chosen == Encoding::automatic ? found_encoding(bytes) : chosen;
  if (encoding == Encoding::by_page) {
    return {encoding, with_lone_crs_ended(bytes)};
  }
  if (encoding == Encoding::utf16) {
    const bool big_endian = bytes.starts_with("\xFE\xFF");
    const std::size_t mark = big_endian || bytes.starts_with("\xFF\xFE") ? 2 : 0;
    std::size_t rest = DecodedFile::no_end;
    std::string text = from_utf16(bytes.substr(mark), big_endian, rest);
    return {encoding, with_lone_crs_ended(text), rest == DecodedFile::no_end ? rest : mark + rest};
  }
  const std::size_t end = bytes.find('\x1A');
  const std::size_t rest = end == std::string_view::npos ? DecodedFile::no_end : end + 1;
  const std::string_view text = bytes.substr(0, end);
  switch (encoding) {
    case Encoding::utf8:
      // The mark is no character of the text, and the box would show it.
      // The character set marks bad bytes.
      return {encoding, with_lone_crs_ended(text.substr(text.starts_with("\xEF\xBB\xBF") ? 3 : 0)),
              rest};
    case Encoding::windows1252:
      return {encoding, with_lone_crs_ended(from_windows1252(text)), rest};
    default:
      return {Encoding::bytes, std::string(text), rest};
  }
}

namespace {

// The menu's entry for an encoding the core decodes itself.
const EncodingInfo* info_of(Encoding encoding) {
  for (const EncodingInfo& info : encodings) {
    if (info.encoding == encoding && encoding != Encoding::by_page) {
      return &info;
    }
  }
  return nullptr;
}

}  // namespace

std::string_view encoding_name(Encoding encoding) {
  const EncodingInfo* info = info_of(encoding);
  return info != nullptr ? info->name : "";
}

std::string_view encoding_value(Encoding encoding) {
  const EncodingInfo* info = info_of(encoding);
  return info != nullptr ? info->value : "";
}

namespace {

// The letters of Western European text beyond ASCII, read as
// Windows-1252.
bool western_letter(char32_t point) {
  return point >= 0xC0 && point <= 0xFF && point != 0xD0 && point != 0xD7 && point != 0xDD &&
         point != 0xDE && point != 0xF0 && point != 0xF7 && point != 0xFD && point != 0xFE;
}

bool letter(char32_t point) {
  return (point >= 'a' && point <= 'z') || (point >= 'A' && point <= 'Z') || western_letter(point);
}

// What Western European text has beyond ASCII, read as Windows-1252: its
// letters, quotes, dashes and a few signs.
bool usual_in_western_text(char32_t point) {
  constexpr std::u32string_view signs = U"\u00A0«»°©®·‘’“”–—…€•™ŒœŠšŽžŸ¿¡ªº£¥¢§";
  return western_letter(point) || signs.find(point) != std::u32string_view::npos;
}

std::u32string points_of(std::string_view text) {
  std::u32string points;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t point = length == 1 ? lead : lead & (0x3FU >> (length - 1));
    for (std::size_t i = 1; i < length && at + i < text.size(); ++i) {
      point = (point << 6U) | (static_cast<unsigned char>(text[at + i]) & 0x3FU);
    }
    at += length;
    points += point;
  }
  return points;
}

}  // namespace

bool reads_like_another_language(std::string_view text) {
  const std::u32string points = points_of(text);
  std::size_t others = 0;
  std::size_t rare = 0;
  std::size_t in_runs = 0;
  std::size_t run = 0;
  std::size_t in_words = 0;
  const auto end_run = [&] {
    in_runs += run >= 3 ? run : 0;
    run = 0;
  };
  for (std::size_t at = 0; at < points.size(); ++at) {
    const char32_t point = points[at];
    if (point < 0x80) {
      end_run();
      continue;
    }
    ++others;
    ++run;
    rare += usual_in_western_text(point) ? 0 : 1;
    // Western quotes stand outside a word: a « or » inside one is a letter
    // of another code page (ť, Ť in Czech and Slovak).
    in_words += (point == U'«' || point == U'»') && at > 0 && at + 1 < points.size() &&
                        letter(points[at - 1]) && letter(points[at + 1])
                    ? 1
                    : 0;
  }
  end_run();
  constexpr std::size_t fewest = 4;  // fewer say nothing either way
  return others >= fewest && (rare * 5 >= others || in_runs * 2 >= others || in_words > 0);
}

Encoding encoding_of(std::string_view value) {
  for (const EncodingInfo& info : encodings) {
    if (info.value == value) {
      return info.encoding;
    }
  }
  return Encoding::automatic;
}

}  // namespace wexal::web
