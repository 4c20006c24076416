// The plain forms against glibc's iconv, which transliterates to
// ISO-8859-1 under en_US.UTF-8: the same rules, applied by an independent
// program. The locale is compiled into the build folder, so that nothing
// outside it changes.

#include <gtest/gtest.h>
#include <iconv.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ti89/charset.h"
#include "ti89/plain_forms.h"

namespace wexal::ti89 {
namespace {

std::string utf8_of(char32_t point) {
  std::string text;
  if (point < 0x800) {
    text += static_cast<char>(0xC0U | (point >> 6U));
  } else {
    text += static_cast<char>(0xE0U | (point >> 12U));
    text += static_cast<char>(0x80U | ((point >> 6U) & 0x3FU));
  }
  text += static_cast<char>(0x80U | (point & 0x3FU));
  return text;
}

// What iconv writes for the character, in UTF-8.
std::string transliterated(iconv_t to_latin1, const std::string& character) {
  std::string in = character;
  std::string out(64, '\0');
  char* from = in.data();
  char* to = out.data();
  std::size_t left = in.size();
  std::size_t room = out.size();
  if (iconv(to_latin1, &from, &left, &to, &room) == static_cast<std::size_t>(-1)) {
    return "(refused)";
  }
  std::string text;
  for (const char byte : out.substr(0, out.size() - room)) {
    const auto point = static_cast<unsigned char>(byte);
    text += point < 0x80 ? std::string(1, byte) : utf8_of(point);
  }
  return text;
}

TEST(PlainFormIconvTest, EachPlainFormIsGlibcsTransliteration) {
  const std::filesystem::path locales = WEXAL_LOCALE_DIR;
  if (!std::filesystem::exists(locales / "en_US.UTF-8")) {
    std::filesystem::create_directories(locales);
    const std::string compile =
        "localedef -i en_US -f UTF-8 " + (locales / "en_US.UTF-8").string() + " >/dev/null 2>&1";
    if (std::system(compile.c_str()) != 0) {  // NOLINT(cert-env33-c): a fixed command
      GTEST_SKIP() << "en_US.UTF-8 cannot be compiled here (the locales package)";
    }
  }
  setenv("LOCPATH", locales.c_str(), 1);
  ASSERT_NE(std::setlocale(LC_ALL, "en_US.UTF-8"), nullptr);
  iconv_t to_latin1 = iconv_open("ISO-8859-1//TRANSLIT", "UTF-8");
  ASSERT_NE(to_latin1,
            reinterpret_cast<iconv_t>(-1));  // NOLINT(*-reinterpret-cast,*-no-int-to-ptr)

  int compared = 0;
  for (char32_t point = 0xA0; point < 0x10000; ++point) {
    const std::string_view form = plain_form(point);
    if (form.empty()) {
      continue;
    }
    const std::string character = utf8_of(point);
    const std::string glibc = transliterated(to_latin1, character);
    // Where glibc's first choice is a character of ISO-8859-1 that the
    // calculator lacks, the table takes a later one; where glibc has no
    // rule, the table's form comes from Unicode's decomposition.
    if (!encode_utf8(glibc).changes.empty() || glibc == "?") {
      continue;
    }
    EXPECT_EQ(form, glibc) << "U+" << std::hex << static_cast<unsigned>(point);
    ++compared;
  }
  iconv_close(to_latin1);
  static_cast<void>(std::setlocale(LC_ALL, "C"));
  EXPECT_GT(compared, 500) << "too few forms were compared to prove the table";
}

}  // namespace
}  // namespace wexal::ti89
