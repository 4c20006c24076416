#!/usr/bin/env python3
"""Writes src/ti89/plain_forms.cc: for each character the calculator lacks,
its closest plain form in characters the calculator has, as glibc's iconv
gives it with //TRANSLIT under en_US.UTF-8 (ł becomes l, œ oe, € EUR).

    tools/make_plain_forms.py [LOCALES]    (default /usr/share/i18n/locales)

The rules are glibc's transliteration data (the translit_* files of Debian's
locales package), taken in the order en_US.UTF-8 takes them: translit_neutral
and what it includes, then translit_combining. Of a rule's options, the first
whose every character the calculator has is taken. A letter with no rule
that Unicode decomposes into a letter the calculator has and combining marks
becomes that letter. Characters the calculator has, those it shows as
another of its own (its look-alikes), and those whose compatibility form
(NFKC) it has, are left to the encoder before it: they need no rule.
"""
import pathlib
import re
import sys
import unicodedata

ROOT = pathlib.Path(__file__).resolve().parent.parent
LOCALES = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "/usr/share/i18n/locales")
ORDER = ["translit_neutral", "translit_circle", "translit_cjk_compat", "translit_compat",
         "translit_font", "translit_fraction", "translit_narrow", "translit_small", "translit_wide",
         "translit_combining"]


def calculator_characters():
    """The single code points of the calculator's 256 codes, from charset.cc."""
    source = (ROOT / "src/ti89/charset.cc").read_text()
    table = source[source.index("charset = {"):source.index("// clang-format on")]
    texts = re.findall(r'"((?:[^"\\]|\\.)*)"', table)
    points = set()
    for text in texts:
        decoded = re.sub(r'\\(x[0-9A-Fa-f]{2}|.)',
                         lambda m: chr(int(m.group(1)[1:], 16)) if m.group(1)[0] == "x"
                         else m.group(1), text)
        if len(decoded) == 1:
            points.add(decoded)
    return points


def options_of(text):
    """The options of one rule's right-hand side, each a string."""
    options = []
    for option in text.split(";"):
        option = option.strip().strip('"')
        options.append("".join(chr(int(h, 16)) for h in re.findall(r"<U([0-9A-Fa-f]+)>", option)))
    return options


def rules():
    found = {}
    for name in ORDER:
        lines = (LOCALES / name).read_text(encoding="utf-8", errors="replace").splitlines()
        joined = []
        for line in lines:
            if joined and joined[-1].endswith("/"):
                joined[-1] = joined[-1][:-1] + line.strip()
            else:
                joined.append(line)
        for line in joined:
            line = line.split("%", 1)[0]  # a comment
            match = re.match(r"^<U([0-9A-Fa-f]+)>\s+(.*)$", line)
            if match:
                found.setdefault(chr(int(match.group(1), 16)), options_of(match.group(2)))
    return found


def main():
    has = calculator_characters()
    look_alikes = set("\u03BC\u2206\u2211\u220F\u2126\u2022\u22C5\u2219\u2044\u2215\u2217\u0233")
    # The page finds each character's compatibility form (NFKC) first: a
    # character whose form the calculator has needs no rule here.
    # The control pictures stand for the calculator's own codes: the page
    # shows those codes so, and takes the pictures back.
    def handled(character):
        form = unicodedata.normalize("NFKC", character)
        return character in has or character in look_alikes or all(c in has for c in form) or \
            0x2400 <= ord(character) <= 0x243F

    table = {}
    for character, options in rules().items():
        if len(character) != 1 or handled(character):
            continue
        for option in options:
            if option and all(c in has for c in option):
                table[character] = option
                break
    for point in range(0x00A0, 0x3000):
        character = chr(point)
        if character in table or handled(character):
            continue
        base = "".join(c for c in unicodedata.normalize("NFD", character)
                       if not unicodedata.combining(c))
        if base and base != character and unicodedata.category(character).startswith("L") and \
                all(c in has for c in base):
            table[character] = base
    rows = []
    for character in sorted(table, key=ord):
        escaped = "".join("\\" + c if c in '"\\' else c for c in table[character])
        rows.append(f"    {{0x{ord(character):04X}, \"{escaped}\"}},")
    out = ROOT / "src/ti89/plain_forms.cc"
    out.write_text(
        "// Made by tools/make_plain_forms.py from glibc's transliteration data and\n"
        "// Unicode's decompositions: do not edit by hand.\n\n"
        '#include "ti89/plain_forms.h"\n\n#include <algorithm>\n#include <array>\n\n'
        "namespace wexal::ti89 {\n\nnamespace {\n\nstruct PlainForm {\n  char32_t point;\n"
        "  std::string_view form;\n};\n\n// clang-format off\n"
        f"constexpr std::array<PlainForm, {len(rows)}> plain_forms = {{{{\n"
        + "\n".join(rows) + "\n}};\n// clang-format on\n\n}  // namespace\n\n"
        "std::string_view plain_form(char32_t point) {\n"
        "  const auto* const found = std::lower_bound(\n"
        "      plain_forms.begin(), plain_forms.end(), point,\n"
        "      [](const PlainForm& entry, char32_t wanted) { return entry.point < wanted; });\n"
        "  return found != plain_forms.end() && found->point == point ? found->form : \"\";\n"
        "}\n\n}  // namespace wexal::ti89\n")
    print(f"{len(rows)} plain forms", file=sys.stderr)


if __name__ == "__main__":
    main()
