/*
 * Checks the page's conversion end to end: a PageInput goes into convert_page, and the tests read
 * the finished file, messages, changes and preview in the PageResult. The small helpers fill in
 * the usual fields, cut the body out of the file and flatten the preview into a string, so that a
 * case is mostly one input and one expected text. Calculator files are built in memory with the
 * ti89 library, then altered at fixed offsets to make damaged or foreign ones. Many expected
 * messages are compared word for word, so a change of wording in the code needs the same change
 * here.
 */
#include "convert_page.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "ti89/group_file.h"
#include "ti89/text_variable_file.h"
#include "worked_example.h"

namespace wexal::web {
namespace {

using namespace std::string_literals;

// The braces fill PageInput by position: source, encoding, text, file name, folder, variable. A
// field put in before these shifts them all; the later ones keep their defaults, so the model is
// the TI-89 and whole_size is 0.
PageResult typed(std::string_view text, std::string_view folder = "main",
                 std::string_view variable = "notes") {
  return convert_page({Source::typed, Encoding::automatic, text, "", folder, variable});
}

// The variable comes from the file's name, as on the page. variable_for_file returns a temporary
// string that the input only views; it lives until the full expression ends, which is after
// convert_page has returned.
PageResult opened(std::string_view bytes, std::string_view name = "notes.txt",
                  Encoding encoding = Encoding::automatic) {
  return convert_page({Source::file, encoding, bytes, name, "main", variable_for_file(name)});
}

// In a file of one variable the body starts at 0x5A, after the header, the size and the cursor,
// and the last two bytes are the checksum. The worked example has 100 bytes: 100 - 90 - 2 leaves
// 8, the blank that opens each line and the closing 00 E0 included. A result with an error has an
// empty file, for which substr throws, so this is for results without one.
std::string body_of(const PageResult& result) {
  return result.file.substr(0x5A, result.file.size() - 0x5A - 2);
}

// The preview as text: lines joined by LF, changed parts in brackets, a
// flagged line marked by a leading '!'.
std::string preview_text(const PageResult& result) {
  std::string text;
  for (const PreviewLine& line : result.preview) {
    // The first line is told by its address, since an empty text alone would not do: after an
    // empty first line the text is still empty, yet the second line needs its LF.
    text += (text.empty() && &line == result.preview.data() ? "" : "\n");
    text += line.flag.empty() ? "" : "!";
    for (const PreviewPart& part : line.parts) {
      // Only changed parts get brackets, so an expected text without them also says that nothing
      // was changed.
      text += part.changed ? "[" + part.text + "]" : part.text;
    }
  }
  return text;
}

// Encoding::bytes keeps the character set out of it: the input's bytes go into the body as they
// are, and the whole file, header and checksum included, has to match the worked example.
TEST(ConvertPageTest, WritesWhatTheCommandLineWritesForTheSameBytes) {
  const PageResult result = opened(test::worked_example_input, "notes.txt", Encoding::bytes);
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.file, test::worked_example_file);
  EXPECT_EQ(result.download_name, "main.notes.89t");
  EXPECT_EQ(result.encoding_used, "bytes");
  EXPECT_EQ(preview_text(result), "ab\nc");
}

// Every character here has a code of its own on the calculator, so none counts as changed. In the
// body the line end is a CR, and each line opens with a blank, hence the blank in front of 0x8C
// and the one between CR and 0x1A. The s suffix keeps the 00 near the end, where a plain C string
// would stop.
TEST(ConvertPageTest, EncodesTypedTextThroughTheCharacterSet) {
  const PageResult result = typed("π θ √ ≤ → é\n▶ x");
  EXPECT_EQ(result.encoding_used, "UTF-8");
  // ▶ is a character of the calculator's, 0x1A, not the end of a file.
  EXPECT_EQ(body_of(result), " \x8C \x88 \xA8 \x9C \x16 \xE9\r \x1A x\x00\xE0"s);
  EXPECT_EQ(preview_text(result), "π θ √ ≤ → é\n▶ x");
  EXPECT_TRUE(result.changes.empty());
}

TEST(ConvertPageTest, ListsAndMarksEveryChangedCharacter) {
  // The changes sit after line ends of both kinds, whose lengths differ in
  // the body.
  const PageResult result =
      opened("a\n\xE2\x80\x9Cq\xE2\x80\x9D\r\nz \xF0\x9F\x98\x80", "notes.txt", Encoding::utf8);
  // LF grows from one byte to two (CR and blank), while CR LF stays at two; the emoji shrinks from
  // four bytes to one "?". A mark placed by offsets in the input would therefore miss its
  // character.
  EXPECT_EQ(body_of(result), " a\r \"q\"\r z ?\x00\xE0"s);
  EXPECT_EQ(preview_text(result), "a\n[\"]q[\"]\nz [?]");
  ASSERT_EQ(result.changes.size(), 3U);
  EXPECT_EQ(result.changes[0].shown, "\u201C");
  EXPECT_EQ(result.changes[2].code, "U+1F600");
  EXPECT_EQ(result.changes[2].lines, std::vector<std::size_t>{3});
}

// The bytes and the body are std::string, not const char*, since UTF-16 text and the body's 00 E0
// contain zero bytes.
struct EncodingCase {
  const char* name;
  std::string bytes;
  Encoding encoding;
  std::string used;
  std::string body;
};

class FileEncodingTest : public testing::TestWithParam<EncodingCase> {};

// Checks both which encoding is reported and what it made of the bytes: a wrong guess can give the
// right body, as plain ASCII reads the same in UTF-8 and Windows-1252.
TEST_P(FileEncodingTest, ReadsTheFileAsChosen) {
  const PageResult result = opened(GetParam().bytes, "notes.txt", GetParam().encoding);
  EXPECT_EQ(result.encoding_used, GetParam().used);
  EXPECT_EQ(body_of(result), GetParam().body);
}

// Pure ASCII found automatically is reported as Windows-1252; it takes valid multibyte characters
// or a byte order mark to get UTF-8, and the mark itself does not reach the body. Chosen by hand,
// an encoding is kept even where it does not fit: a lone 0xE9 read as UTF-8 becomes "?". Some
// literals are split because a hex escape takes in all hex digits that follow, so "\xFE" and "a"
// must not touch.
INSTANTIATE_TEST_SUITE_P(
    Files, FileEncodingTest,
    testing::Values(
        EncodingCase{"Ascii", "ab\r\nc", Encoding::automatic, "Windows-1252", " ab\r c\x00\xE0"s},
        EncodingCase{"Utf8", "caf\xC3\xA9", Encoding::automatic, "UTF-8", " caf\xE9\x00\xE0"s},
        EncodingCase{"ByteOrderMark",
                     "\xEF\xBB\xBF"
                     "ab",
                     Encoding::automatic, "UTF-8", " ab\x00\xE0"s},
        EncodingCase{"Windows1252", "caf\xE9 \x93q\x94", Encoding::automatic, "Windows-1252",
                     " caf\xE9 \"q\"\x00\xE0"s},
        EncodingCase{"Utf16",
                     "\xFF\xFE"
                     "a\0\r\0b\0"s,
                     Encoding::automatic, "UTF-16", " a\r b\x00\xE0"s},
        EncodingCase{"Windows1252AsUtf8", "caf\xE9", Encoding::utf8, "UTF-8", " caf?\x00\xE0"s},
        EncodingCase{"Utf8AsBytes", "\xC3\xA9", Encoding::bytes, "bytes", " \xC3\xA9\x00\xE0"s},
        // A file ends at 0x1A, as the command line reads it.
        EncodingCase{"CtrlZ",
                     "ab\x1A"
                     "cd",
                     Encoding::automatic, "Windows-1252", " ab\x00\xE0"s}),
    [](const auto& info) { return std::string(info.param.name); });

// PageInput holds only views, so whatever text a case refers to must live until the test runs;
// string literals and a constant at namespace scope do.
struct ErrorCase {
  const char* name;
  PageInput input;
  std::string error;
  Field field;  // the one the page marks
};

class PageErrorTest : public testing::TestWithParam<ErrorCase> {};

// Each message starts as the command line's does, then says how to fix it.
TEST_P(PageErrorTest, RefusesWithTheCommandLinesWordsFirst) {
  const PageResult result = convert_page(GetParam().input);
  EXPECT_TRUE(result.error.starts_with(GetParam().error)) << result.error;
  EXPECT_EQ(result.error_field, GetParam().field);
  // A refusal leaves no half-made file behind: the message and the file exclude each other.
  EXPECT_EQ(result.file, "");
}

// One byte too many: the opening blank and the closing 00 E0 add three, which makes 65,534 where a
// variable holds 65,533. It stands at namespace scope, ahead of the cases, because they keep views
// of it.
const std::string too_long(65531, 'a');

// The message names the text by its source: "text" when typed, the file's name when from a file.
// An empty variable is told apart the same way: with .profile the file's name is at fault, while
// typed text with no file name just needs a name typed in.
INSTANTIATE_TEST_SUITE_P(
    Refusals, PageErrorTest,
    testing::Values(ErrorCase{"FolderWithSlash",
                              {Source::typed, Encoding::automatic, "x", "", "a/b", "v"},
                              "a/b can't be a folder name",
                              Field::folder},
                    ErrorCase{"FolderWithColon",
                              {Source::typed, Encoding::automatic, "x", "", "c:", "v"},
                              "c: can't be a folder name",
                              Field::folder},
                    ErrorCase{"TypedTooLong",
                              {Source::typed, Encoding::automatic, too_long, "", "main", "v"},
                              "text is too long for a TI-89 text variable",
                              Field::input},
                    ErrorCase{
                        "FileTooLong",
                        {Source::file, Encoding::automatic, too_long, "big.txt", "main", "big"},
                        "big.txt is too long for a TI-89 text variable",
                        Field::input},
                    ErrorCase{"NoVariableFromTheFile",
                              {Source::file, Encoding::automatic, "x", ".profile", "main", ""},
                              ".profile gives no variable name",
                              Field::variable},
                    ErrorCase{"EmptiedVariable",
                              {Source::typed, Encoding::automatic, "x", "", "main", ""},
                              "The variable needs a name: type one in the variable name field",
                              Field::variable}),
    [](const auto& info) { return std::string(info.param.name); });

// A refused name must not empty the preview: convert_page still fills it when it returns an error,
// so the user goes on seeing the text while correcting the name.
TEST(ConvertPageTest, PreviewsTheTextWhateverIsWrongWithTheNames) {
  EXPECT_EQ(preview_text(typed("ab\nc", "a/b")), "ab\nc");
  EXPECT_EQ(preview_text(typed("ab\nc", "main", "")), "ab\nc");
}

// The cut comes before the check: "abcdefgh/x" loses its slash with everything past the eighth
// code and is accepted. The folder's field is at 0x0A and the variable's at 0x40, eight bytes
// each. An empty folder is allowed and leaves eight zero bytes, unlike an empty variable, which is
// refused.
TEST(ConvertPageTest, CutsNamesToEightCodesAndChecksTheFolderAfterTheCut) {
  const PageResult result = typed("x", "abcdefgh/x", "variablename");
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.file.substr(0x0A, 8), "abcdefgh");
  EXPECT_EQ(result.file.substr(0x40, 8), "variable");
  EXPECT_EQ(typed("x", "", "v").file.substr(0x0A, 8), std::string(8, '\0'));
  // é is one code, so eight of them fit.
  EXPECT_EQ(typed("x", "main", "éééééééééé").file.substr(0x40, 8), std::string(8, '\xE9'));
}

// Such a name is a warning, not an error: the file is still made with the name as typed, and the
// suggestion is only offered. "2 notes" becomes "2_notes", then gets an x in front since a name
// must start with a letter: x2_notes, just eight codes. Greek letters count as letters, so θ_2
// passes.
TEST(ConvertPageTest, WarnsOfNamesTheCalculatorRefusesAndSuggestsOneItTakes) {
  const PageResult fine = typed("x", "main", "θ_2");
  EXPECT_TRUE(fine.warnings.empty());
  EXPECT_EQ(fine.suggested_variable, "");
  const PageResult result = typed("x", "main", "2 notes");
  EXPECT_EQ(result.error, "");
  ASSERT_EQ(result.warnings.size(), 1U);
  EXPECT_TRUE(result.warnings[0].starts_with("2 notes may be refused by the calculator"));
  EXPECT_TRUE(result.warnings[0].ends_with("such as x2_notes"));
  // A space, a leading digit, a trailing space, what is left of a cut.
  for (const auto& [variable, suggested] :
       std::vector<std::pair<std::string, std::string>>{{"my notes", "my_notes"},
                                                        {"2nd", "x2nd"},
                                                        {"notes ", "notes"},
                                                        {"a--b..c", "a_b_c"},
                                                        {"_x", "x"},
                                                        {"chapter 12 notes", "chapter"},
                                                        {"--", "notes"},
                                                        {"été 1", "été_1"}}) {
    // Runs of refused characters shrink to one underscore, and underscores at either end go.
    // "chapter 12 notes" is first cut to "chapter " and then loses the blank. "--" leaves nothing,
    // so a stock name stands in.
    const PageResult refused = typed("x", "main", variable);
    EXPECT_EQ(refused.suggested_variable, suggested) << variable;
    // A suggestion has to be acceptable itself: put back in as the name, it must bring no further
    // suggestion, or the page would ask the user to correct a name it had just offered.
    EXPECT_EQ(typed("x", "main", refused.suggested_variable).suggested_variable, "") << variable;
  }
  // "my folder" has nine codes: the cut leaves "my folde", and the blank becomes an underscore.
  EXPECT_EQ(typed("x", "my folder", "v").suggested_folder, "my_folde");
  // A text too long has its name's problem too.
  EXPECT_EQ(typed(std::string(70000, 'x'), "main", "2nd law").suggested_variable, "x2nd_law");
  // The two suggestions are independent: a refused folder does not bring one for a variable that
  // is fine.
  EXPECT_EQ(typed("x", "my folder", "v").suggested_variable, "");
}

// The first byte of a calculator line is its mark, a blank on a plain line. In "a\rb" taken as
// bytes, b stands in that place, so the preview flags the second line and shows no text in it.
TEST(ConvertPageTest, FlagsALineThatStartsWithoutTheBlank) {
  // Taken as bytes, as the command line takes it, a lone CR separates
  // lines on the calculator, but the next line has no blank to open it.
  EXPECT_EQ(preview_text(opened("a\rb", "notes.txt", Encoding::bytes)), "a\n!");
  // A CR at the very end also starts a line, which has no byte at all for its mark, and is flagged
  // as well.
  EXPECT_EQ(preview_text(opened("a\r", "notes.txt", Encoding::bytes)), "a\n!");
  // Decoded, it ends a line, as in old Mac files.
  EXPECT_EQ(preview_text(opened("a\rb")), "a\nb");
}

// One encoding a test: each converts texts of a quarter of a megabyte,
// slow under an emulator.
class DecidingPrefixTest : public testing::TestWithParam<Encoding> {};

// Names are matched to the encodings by position alone, so this list must keep the order of the
// values the suite is instantiated with. A value added there without a name here makes at() throw.
std::string encoding_name(const testing::TestParamInfo<Encoding>& info) {
  constexpr std::array names = {"Automatic", "Utf8", "Utf16", "Windows1252", "Bytes"};
  return names.at(info.index);
}

// Three inputs, each longer than the prefix: one byte a character, four bytes a character (the
// most UTF-8 uses, so the prefix holds the fewest characters), and a text that a Ctrl-Z ends
// early.
TEST_P(DecidingPrefixTest, DecidesOnTheDecidingPrefixAlone) {
  // The page hands over no more of a file than this: the result must be the
  // same as for the whole, in every encoding.
  const Encoding encoding = GetParam();
  const std::string emoji = "\xF0\x9F\x98\x80";
  std::string four_byte_characters;
  while (four_byte_characters.size() < deciding_prefix + 100) {
    four_byte_characters += emoji;
  }
  // The Ctrl-Z is the third byte, so read a byte a character the text is just "ab" and fits,
  // although the file is three bytes longer than the prefix. The length of a file alone must not
  // refuse it here.
  const std::string fits = "ab\x1A" + std::string(deciding_prefix, 'x');
  for (const std::string& whole :
       {std::string(deciding_prefix + 1, 'a'), four_byte_characters, fits}) {
    // Here whole_size stays 0, which tells convert_page that the text is all there is; this result
    // is the measure for the one from the prefix.
    const PageResult all = opened(whole, "notes.txt", encoding);
    PageInput given{Source::file, encoding, std::string_view(whole).substr(0, deciding_prefix),
                    "notes.txt",  "main",   "notes"};
    // Without this the prefix would pass for a complete file, and the message could not give the
    // file's real size.
    given.whole_size = whole.size();
    const PageResult prefix = convert_page(given);
    EXPECT_EQ(prefix.file, all.file);
    // Too long either way; of the prefix alone, the file's size tells.
    EXPECT_EQ(prefix.error.empty(), all.error.empty());
    if (!all.error.empty()) {
      // Puts the comma in by hand, which works for exactly six digits: 300000 gives 300,000. A
      // much longer prefix would need another way.
      const std::string digits = std::to_string(whole.size());  // six of them
      const std::string size = digits.substr(0, 3) + "," + digits.substr(3);
      // The size in the message is that of the file. With the whole text at hand it is that of the
      // body instead, three bytes more for a single line.
      EXPECT_EQ(prefix.error, "notes.txt is too long for a TI-89 text variable: " + size +
                                  " bytes; a text variable holds at most 65,533");
    }
  }
}

// 1,048,577 is 2^20 + 1, the first size refused unread. The empty text given here would fit if it
// were looked at, so the refusal can only come from whole_size.
TEST(ConvertPageTest, RefusesATextFileOverAMebibyteByItsSizeAlone) {
  // Whatever it holds: here a text that Ctrl-Z ends at once. The page hands
  // over none of its bytes.
  for (const auto& [size, shown] :
       {std::pair<std::size_t, const char*>{1048577, "1,048,577"}, {31457280, "31,457,280"}}) {
    PageInput input{Source::file, Encoding::automatic, "", "big.txt", "main", "big"};
    input.whole_size = size;
    const PageResult refused = convert_page(input);
    EXPECT_EQ(refused.error, std::string("big.txt is too long for a TI-89 text variable: ") +
                                 shown + " bytes; a text variable holds at most 65,533");
    EXPECT_EQ(refused.error_field, Field::input);
    EXPECT_TRUE(refused.file.empty());
  }
  PageInput fits{Source::file, Encoding::automatic, "ab\x1A", "big.txt", "main", "big"};
  // Exactly 2^20 is still allowed, so the text decides, and Ctrl-Z ends it after "ab".
  fits.whole_size = std::size_t{1} << 20U;
  EXPECT_EQ(convert_page(fits).error, "");
}

// Keep these in the order of the names in encoding_name.
INSTANTIATE_TEST_SUITE_P(Encodings, DecidingPrefixTest,
                         testing::Values(Encoding::automatic, Encoding::utf8, Encoding::utf16,
                                         Encoding::windows1252, Encoding::bytes),
                         encoding_name);

TEST(ConvertPageTest, ChangesTheSevenWindows1252BytesTheCalculatorHasOtherwise) {
  // 0xA0 0xA8 0xAD 0xB8 0xBC 0xBD 0xBE are NBSP ¨ SHY ¸ ¼ ½ ¾ in
  // Windows-1252, but … √ − ⁺ ∂ ∫ ∞ on the calculator. With the forms the
  // script finds (¼ is 1⁄4), none stays its byte: the soft hyphen is
  // dropped, the cedilla becomes a comma, the diaeresis has no plain form.
  PageInput input{
      Source::file, Encoding::windows1252, "\xA0\xA8\xAD\xB8\xBC\xBD\xBE", "notes.txt", "main",
      "notes"};
  input.compatibility = "\u00BC\t1\u20444\n\u00BD\t1\u20442\n\u00BE\t3\u20444\n";
  const PageResult result = convert_page(input);
  // Read in order: the line's opening blank, a blank for NBSP, "?" for the diaeresis, nothing for
  // the soft hyphen, a comma for the cedilla, then 1/4, 1/2 and 3/4, with the fraction slash made
  // a plain one. The dropped hyphen still counts among the seven changes.
  EXPECT_EQ(body_of(result), "  ?,1/41/23/4\x00\xE0"s);
  EXPECT_EQ(result.changes.size(), 7U);
}

TEST(ConvertPageTest, SaysHowToFixWhatIsWrong) {
  // 70,117 characters and the three bytes around them, the blank and 00 E0, make the 70,120 in the
  // message.
  EXPECT_EQ(opened(std::string(70117, 'a')).error,
            "notes.txt is too long for a TI-89 text variable: 70,120 bytes; a text variable "
            "holds at most 65,533");
  EXPECT_EQ(convert_page({Source::typed, Encoding::automatic, "x", "", "a/b", "v"}).error,
            "a/b can't be a folder name: a folder name may not hold /, \\ or :");
  EXPECT_EQ(opened("x", ".profile").error,
            ".profile gives no variable name: type a name in the variable name field");
  const PageResult cut = opened(
      "ab\nc\x1A"
      "0123456789");
  EXPECT_EQ(cut.warnings, std::vector<std::string>{"notes.txt ends at a Ctrl-Z (0x1A) on line 2: "
                                                   "the 10 bytes after it are left out"});
  const PageResult lone_cr = opened("a\rbc", "notes.txt", Encoding::bytes);
  ASSERT_EQ(lone_cr.warnings.size(), 1U);
  EXPECT_TRUE(lone_cr.warnings[0].starts_with("Taken as bytes, 1 CR on its own ends a line"));
  const PageResult names =
      convert_page({Source::typed, Encoding::automatic, "x", "", "\u4E2D\u6587", "verylongname"});
  EXPECT_EQ(names.warnings,
            (std::vector<std::string>{
                "The folder \u4E2D\u6587 has characters the calculator does not have "
                "(\u4E2D\u6587): it becomes ??",
                "?? may be refused by the calculator: its names are letters, digits and _, "
                "starting with a letter, such as main",
                "The variable name verylongname is cut to the 8 characters a calculator name "
                "holds: verylong"}));
  // With no folder the download name has neither the folder nor its dot.
  EXPECT_EQ(convert_page({Source::typed, Encoding::automatic, "x", "", "", "v"}).download_name,
            "v.89t");
  // Four bytes for one character: blank, x, 00, E0. The size is the body's, without header and
  // checksum.
  EXPECT_EQ(opened("x").size, 4U);
}

// The variable's name that a file's name gave is told of as that name,
// cut or changed, unedited or edited; a name typed over it, as typed.
TEST(ConvertPageTest, TellsOfTheCutOfTheNameAFileGave) {
  // The warning quotes the file's full name though the variable field already holds "verylong":
  // convert_page derives the name from file_name again and, if it equals the field, takes it for
  // the file's.
  const std::string cut =
      "The variable name verylongname is cut to the 8 characters a calculator name holds: "
      "verylong";
  EXPECT_EQ(opened("x", "verylongname.txt").warnings, std::vector<std::string>{cut});
  // Edited text is typed text that still carries its file's name, so the same warning stays after
  // editing.
  EXPECT_EQ(convert_page(
                {Source::typed, Encoding::automatic, "x", "verylongname.txt", "main", "verylong"})
                .warnings,
            std::vector<std::string>{cut});
  // "verylon1" is not what the file's name gives, so it was typed; it fits in eight codes, and
  // there is nothing to tell.
  EXPECT_EQ(
      convert_page({Source::file, Encoding::automatic, "x", "verylongname.txt", "main", "verylon1"})
          .warnings,
      std::vector<std::string>{});
  EXPECT_EQ(opened("x", "notes.txt").warnings, std::vector<std::string>{});
}

// Only the last extension goes: "archive.tar.gz" leaves "archive.tar", cut to "archive.". The cut
// counts calculator codes, not UTF-8 bytes, so "café crè" is eight although it takes ten bytes. In
// ".profile" the only dot comes first, and nothing is left.
TEST(VariableForFileTest, FollowsTheCommandLinesRule) {
  EXPECT_EQ(variable_for_file("verylongname.txt"), "verylong");
  EXPECT_EQ(variable_for_file("archive.tar.gz"), "archive.");
  EXPECT_EQ(variable_for_file("café crème.txt"), "café crè");
  EXPECT_EQ(variable_for_file(".profile"), "");
}

// Calculator files

PageResult calculator(std::string_view bytes, std::string_view name = "notes.89t",
                      std::string_view folder = "main", std::string_view variable = "notes",
                      ti89::Model model = ti89::Model::ti89, std::size_t text_index = 0) {
  // Unlike opened, this takes the folder and the variable as given, so that a test can keep the
  // file's own names or change one of them.
  PageInput input{Source::file, Encoding::automatic, bytes, name, folder, variable};
  input.model = model;
  input.text_index = text_index;
  return convert_page(input);
}

// The worked example's file with its body (and sizes, checksum) replaced.
std::string file_with_body(std::string_view body, std::uint16_t cursor = 1) {
  // The data ends up in the returned file within this one expression, so the temporary string from
  // text_data lives long enough for the view that the variable keeps of it.
  return ti89::variable_file(ti89::Model::ti89,
                             {ti89::make_name_field("main"), ti89::make_name_field("notes"),
                              ti89::text_type, 0, ti89::text_data(body, cursor)});
}

// Opening and saving without an edit must not alter a byte. The names passed by default are the
// file's own, and the model is the same, which this depends on.
TEST(ConvertPageTest, ACalculatorFileComesBackIdenticalUnedited) {
  const PageResult result = calculator(test::worked_example_file);
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.encoding_used, "calculator file");
  EXPECT_EQ(result.file, test::worked_example_file);
  EXPECT_EQ(result.download_name, "main.notes.89t");
  EXPECT_EQ(preview_text(result), "ab\nc");
  EXPECT_TRUE(result.warnings.empty());
  EXPECT_EQ(decoded_text(test::worked_example_file, Encoding::automatic, "notes.89t"), "ab\nc");
}

TEST(ConvertPageTest, ACalculatorFileOfAnotherProgramKeepsItsCommentUntilItsNamesChange) {
  std::string file = test::worked_example_file;
  // The comment field is 40 bytes at 0x12; replacing it with exactly 40 keeps all later offsets in
  // place.
  file.replace(0x12, 40, std::string("Single file dated Sun Jan  3 10:38:32 20").substr(0, 40));
  EXPECT_EQ(calculator(file).file, file);
  for (const PageResult& changed :
       {calculator(file, "notes.89t", "math"), calculator(file, "notes.89t", "main", "other"),
        calculator(file, "notes.89t", "main", "notes", ti89::Model::ti92)}) {
    // Each of the three differs from the file in one thing only, the folder, the variable or the
    // model, and any one is enough for the header to be written anew with the page's comment.
    EXPECT_EQ(changed.file.substr(0x12, 18), "Created with Wexal");
  }
}

TEST(ConvertPageTest, KeepsACalculatorTextsCursorMarksAndCodesForAnyModel) {
  // Five lines: a command line marked C, an empty one marked 0x0C, a plain one with the codes 0A
  // 09 BC 00, an empty one without even a blank, and an empty one with its blank. The 00 in the
  // third is a character of the text, not its end.
  const std::string body = "Ccmd\r\x0C\r \x0A\x09\xBC\x00\r\r \x00\xE0"s;
  const std::string file = file_with_body(body, 9);
  const PageResult result = calculator(file, "x.89t", "math", "other", ti89::Model::v200);
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.download_name, "math.other.v2t");
  EXPECT_EQ(result.file.substr(0, 8), "**TI92P*");
  // From 0x56 on come the size, the cursor, the body and the checksum; all stay the same, while
  // the names and the signature before them follow the new choice.
  EXPECT_EQ(result.file.substr(0x56), file.substr(0x56));
  EXPECT_EQ(result.warnings,
            std::vector<std::string>{
                "3 lines of x.89t have a mark of the calculator's (a command line or a page "
                "break), shown in the preview: the marks stay while the text is unedited; "
                "editing the text drops them"});
  // The first, second and fourth lines are flagged, which are the three the warning counts: a
  // missing blank counts like a mark.
  EXPECT_EQ(preview_text(result), "!cmd\n!\n\u240A\u2409∂\u2400\n!\n");
  // The box: a line each, marks left out, control codes as their pictures,
  // which typed back give the same codes.
  const std::string text = decoded_text(file, Encoding::automatic, "x.89t");
  EXPECT_EQ(text, "cmd\n\n\u240A\u2409∂\u2400\n\n");
  const PageResult edited = typed(text + "\u240Az");
  // Once edited, all lines open with a blank: C and 0x0C are gone and the bare fourth line has
  // gained one. The pictures for control codes turn back into the codes 0A, 09 and 00, and that is
  // no change to report.
  EXPECT_EQ(body_of(edited), " cmd\r \r \x0A\x09\xBC\x00\r \r \x0Az\x00\xE0"s);
  EXPECT_TRUE(edited.changes.empty());
  EXPECT_EQ(preview_text(edited), "cmd\n\n\u240A\u2409∂\u2400\n\n\u240Az");
}

TEST(ConvertPageTest, TellsOfOneMarkedLine) {
  // The C after the CR marks the second line. With one such line the message has to read "line"
  // and "has".
  const PageResult result = calculator(file_with_body(" a\rCb\x00\xE0"s));
  EXPECT_EQ(result.warnings,
            std::vector<std::string>{
                "1 line of notes.89t has a mark of the calculator's (a command line or a page "
                "break), shown in the preview: the marks stay while the text is unedited; "
                "editing the text drops them"});
}

// The program sits between the two texts to show that text_index counts texts only: math\b is the
// third variable but text number 1.
TEST(ConvertPageTest, OpensEachTextOfAGroupAndLeavesTheRestOut) {
  const std::string a = ti89::text_data(" first\x00\xE0"s);
  const std::string b = ti89::text_data(" second\x00\xE0"s);
  const std::string program = "\x00\x01\x00"s;
  const std::vector<ti89::Variable> variables = {
      {ti89::make_name_field("main"), ti89::make_name_field("a"), ti89::text_type, 0, a},
      {ti89::make_name_field("main"), ti89::make_name_field("game"), 0x12, 0, program},
      {ti89::make_name_field("math"), ti89::make_name_field("b"), ti89::text_type, 0, b}};
  const std::string group = ti89::group_file(ti89::Model::ti92p, variables);
  const OpenedFile opened = open_file(group, "class.9xg");
  EXPECT_TRUE(opened.calculator);
  EXPECT_EQ(opened.model, ti89::Model::ti92p);
  ASSERT_EQ(opened.texts.size(), 2U);
  EXPECT_EQ(opened.texts[1].folder, "math");
  EXPECT_EQ(opened.texts[1].variable, "b");
  EXPECT_EQ(
      opened.warnings,
      std::vector<std::string>{"class.9xg: main\\game (a program) is not a text: it is left out"});
  EXPECT_EQ(decoded_text(group, Encoding::automatic, "class.9xg", 1), "second");
  const PageResult second = calculator(group, "class.9xg", "math", "b", ti89::Model::ti92p, 1);
  EXPECT_EQ(second.error, "");
  // text_data gives the size, the cursor and the body together, so this compares them all at 0x56
  // of the new single file.
  EXPECT_EQ(second.file.substr(0x56, b.size()), b);
  EXPECT_FALSE(open_file("plain text", "notes.txt").calculator);
}

TEST(ConvertPageTest, RefusesWhatIsNoTextOfTheFamilyAndWarnsOfADamagedOne) {
  std::string program = file_with_body(" x\x00\xE0"s);
  // 0x48 is the type byte, right after the eight bytes of the variable's name at 0x40.
  program[0x48] = 0x12;
  std::string damaged = test::worked_example_file;
  // Alters the first letter after the blank, from a to A, and leaves the stored checksum as it
  // was.
  damaged[0x5B] = 'A';
  // Built with a checksum that matches, so the wrong last byte is the only thing to refuse.
  std::string bad_end = file_with_body(" x\x00\xE1"s);
  struct Case {
    std::string bytes, error;
  };
  for (const Case& c : std::vector<Case>{
           {program, "notes.89t holds a program, not a text: only texts can be opened"},
           {test::worked_example_file.substr(0, 90),
            "notes.89t can't be opened: it is cut short: it has 90 of the 100 bytes its header "
            "gives"},
           {bad_end, "notes.89t can't be opened: its text does not end with the bytes 00 E0"},
           {"**TI83**\x1A\x0A\x00"s + std::string(60, 'x'),
            "notes.89t is a file of the TI-83: the page opens the files of the TI-89, TI-92 "
            "Plus, Voyage 200 and TI-92"}}) {
    const PageResult result = calculator(c.bytes);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.error_field, Field::input);
    EXPECT_EQ(result.file, "");
  }
  // A file that is no text names nothing to leave out: it is refused.
  const OpenedFile opened = open_file(program, "notes.89t");
  EXPECT_TRUE(opened.calculator);
  EXPECT_TRUE(opened.texts.empty());
  EXPECT_TRUE(opened.warnings.empty());

  const PageResult result = calculator(damaged);
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.warnings,
            std::vector<std::string>{"notes.89t is damaged: its checksum is wrong. Its text is "
                                     "shown as it is: read it through before you send it"});
  // All but the last two bytes is compared: the header, size and cursor are kept, and the body
  // keeps its altered letter. The damaged text is passed on as found, not repaired.
  EXPECT_EQ(result.file.substr(0, 0x5A), test::worked_example_file.substr(0, 0x5A));
  EXPECT_EQ(result.file.substr(0x5A, 8), damaged.substr(0x5A, 8));
}

// A group of `count` variables of `type`, named v1, v2, ...
std::string group_of(std::size_t count, std::uint8_t type, std::string_view data) {
  // The variables keep views of data, so the caller's string must last until the call returns; a
  // temporary in the call does. The names count from 1: v1, v2 and on.
  std::vector<ti89::Variable> variables;
  variables.reserve(count);
  std::vector<std::string> names;
  names.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    names.push_back(std::string(1, 'v').append(std::to_string(i + 1)));
  }
  for (const std::string& name : names) {
    variables.push_back(
        {ti89::make_name_field("main"), ti89::make_name_field(name), type, 0, data});
  }
  return ti89::group_file(ti89::Model::ti89, variables);
}

TEST(ConvertPageTest, NamesWhatAFileWithNoTextHoldsUpToEight) {
  const std::string strings = group_of(3, 0x0C, "\x00\x03\x00x\x00\x2D"s);
  EXPECT_EQ(calculator(strings, "class.89g").error,
            "class.89g holds no text, only main\\v1 (a string), main\\v2 (a string) and main\\v3 "
            "(a string): only texts can be opened");
  // Of eleven, eight are named and 11 - 8 = 3 are only counted.
  EXPECT_TRUE(calculator(group_of(11, 0x0C, "\x00\x03\x00x\x00\x2D"s), "class.89g")
                  .error.ends_with("main\\v8 (a string) and 3 more: only texts can be opened"));
  // Left out beside texts, the same way. A variable's data is a view: its
  // bytes must outlive it.
  const std::string text = ti89::text_data(" x\x00\xE0"s);
  const std::string program = "\x00\x01\x00"s;
  std::vector<ti89::Variable> mixed = {
      {ti89::make_name_field("main"), ti89::make_name_field("t"), ti89::text_type, 0, text}};
  // Ten programs of the same name: each is listed though the names repeat, eight of them, and 10 -
  // 8 = 2 are counted.
  for (int i = 0; i < 10; ++i) {
    mixed.push_back({ti89::make_name_field("main"), ti89::make_name_field("p"), 0x12, 0, program});
  }
  EXPECT_EQ(open_file(ti89::group_file(ti89::Model::ti89, mixed), "c.89g").warnings,
            std::vector<std::string>{
                "c.89g: main\\p (a program), main\\p (a program), main\\p (a program), main\\p (a "
                "program), main\\p (a program), main\\p (a program), main\\p (a program), "
                "main\\p (a program) and 2 more are not texts: they are left out"});
}

TEST(ConvertPageTest, NamesABackupAsOneAndPointsToTheLinkSoftware) {
  std::string backup = file_with_body(" x\x00\xE0"s);
  // Only the type byte makes this a backup; the rest is still a sound text file, so the refusal
  // must go by the type and come before the text is read.
  backup[0x48] = static_cast<char>(ti89::backup_type);
  const PageResult result = calculator(backup, "calc.89b");
  EXPECT_EQ(result.error,
            "calc.89b is a calculator backup, which the page does not open: to put it back on "
            "the calculator, send it with the link software (TI Connect or TiLP)");
}

TEST(ConvertPageTest, TakesATi92PlusSignatureUnderTheTi89sExtensionForATi89File) {
  const std::string group = group_of(1, ti89::text_type, ti89::text_data(" x\x00\xE0"s));
  std::string old = group;
  // Both signatures are eight bytes long, so the rest of the group stays where it was.
  old.replace(0, 8, "**TI92P*");
  // The extension is compared without regard to case, and both the group's and the single text's
  // count.
  for (const std::string name : {"old.89g", "OLD.89T"}) {
    const OpenedFile opened = open_file(old, name);
    EXPECT_EQ(opened.model, ti89::Model::ti89) << name;
    EXPECT_EQ(opened.warnings,
              std::vector<std::string>{
                  name + " starts as a TI-92 Plus file does, but its name is a TI-89 file's: it is "
                         "taken for a TI-89 file, as link software takes it"});
  }
  EXPECT_EQ(open_file(old, "old.9xg").model, ti89::Model::ti92p);
  // The TI-92 Plus and the Voyage 200 share this signature, so only the extension tells them
  // apart. Neither case contradicts the name, unlike .89g.
  EXPECT_EQ(open_file(old, "old.v2g").model, ti89::Model::v200);
  EXPECT_TRUE(open_file(group, "new.89g").warnings.empty());
}

TEST(ConvertPageTest, WarnsOfADamagedTextInAGroupAsItOpens) {
  const std::string first = ti89::text_data(" first\x00\xE0"s);
  const std::string second = ti89::text_data(" second\x00\xE0"s);
  const std::vector<ti89::Variable> variables = {
      {ti89::make_name_field("main"), ti89::make_name_field("a"), ti89::text_type, 0, first},
      {ti89::make_name_field("math"), ti89::make_name_field("b"), ti89::text_type, 0, second}};
  std::string group = ti89::group_file(ti89::Model::ti89, variables);
  // Counted from the end: two bytes of checksum, E0, 00, d, then n, which the flipped bit makes an
  // o. The end mark stays whole, so the text still opens and only the checksum is wrong.
  group[group.size() - 6] ^= 0x01;  // in b's body
  const std::string warning =
      "the text math\\b in class.89g is damaged: its checksum is wrong. Its text is shown as it "
      "is: read it through before you send it";
  EXPECT_EQ(open_file(group, "class.89g").warnings, std::vector<std::string>{warning});
  // The same words come when the group is opened and when that text is converted; the undamaged
  // text beside it brings no warning.
  EXPECT_EQ(calculator(group, "class.89g", "math", "b", ti89::Model::ti89, 1).warnings,
            std::vector<std::string>{warning});
  EXPECT_TRUE(calculator(group, "class.89g", "main", "a", ti89::Model::ti89, 0).warnings.empty());
}

TEST(ConvertPageTest, FlagsATextTooLongForOneVariable) {
  // 65,531 + 3 is 65,534, one over the limit; 65,530 + 3 is exactly 65,533 and fits.
  EXPECT_TRUE(typed(std::string(65531, 'a')).too_long);
  EXPECT_FALSE(typed(std::string(65530, 'a')).too_long);
  // A refusal for another reason leaves too_long unset, so the page can tell the two apart.
  EXPECT_FALSE(typed("x", "a/b").too_long);
}

TEST(ConvertPageTest, TakesTextTheScriptDecodedWithItsOwnNameAndCounts) {
  // Greek saved as Windows-1253: 16 bytes, a Ctrl-Z after the 9th; the
  // script decoded the 9 before it.
  PageInput input{Source::file, Encoding::by_page, "Δ αβγδ\r\nπ", "greek.txt", "main", "greek"};
  input.whole_size = 16;
  // The text is nine bytes in the file: six for the first line, CR, LF and π. The Ctrl-Z is the
  // tenth, so the file goes on at offset 10, and 16 - 10 gives the 6 bytes left out.
  input.by_page = {"Windows-1253", 16, 10};
  const PageResult result = convert_page(input);
  EXPECT_EQ(result.encoding_used, "Windows-1253");
  EXPECT_EQ(result.error, "");
  EXPECT_TRUE(result.changes.empty());
  EXPECT_EQ(preview_text(result), "Δ αβγδ\nπ");
  EXPECT_EQ(result.warnings, std::vector<std::string>{"greek.txt ends at a Ctrl-Z (0x1A) on line "
                                                      "2: the 6 bytes after it are left out"});
  // More of the file than the script looked at: "more than".
  const std::string long_text(70000, 'a');
  // The input only views long_text, which therefore has to be a named string that outlives the
  // call.
  input.text = long_text;
  input.whole_size = 300000;
  input.by_page = {"Windows-1253", 262139, DecodedFile::no_end};
  // 262,139 of 300,000 bytes were looked at and no Ctrl-Z ended the text, so its size is only a
  // lower bound.
  EXPECT_TRUE(convert_page(input).size_at_least);
}

TEST(ConvertPageTest, SaysWhenLettersAreMissingOrTheEncodingLooksWrong) {
  const std::string missing =
      "Most of the letters of the text are missing on the calculator, which has Latin and "
      "Greek letters only: each becomes ?";
  // The warning is for texts that lose most of their letters: all are Cyrillic here, while two
  // among the Latin letters of a later case are not enough, and Greek loses none.
  EXPECT_EQ(typed("Привет, мир").warnings, std::vector<std::string>{missing});
  EXPECT_TRUE(typed("Καλημέρα κόσμε").warnings.empty());
  EXPECT_TRUE(typed("Ю and ж in a Latin text").warnings.empty());
  // Polish saved as Windows-1250, read as Windows-1252.
  const PageResult polish = opened("Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1", "pl.txt");
  // Bytes such as 0xBF, 0xB3 and 0xB9 are letters in Windows-1250 but ¿, ³ and ¹ in Windows-1252:
  // symbols within words are what gives the wrong encoding away.
  EXPECT_EQ(polish.encoding_used, "Windows-1252");
  EXPECT_EQ(polish.warnings,
            std::vector<std::string>{"pl.txt may be in another language's encoding: read as "
                                     "Windows-1252, its letters come out as odd symbols. Choose "
                                     "its encoding under File encoding"});
  // Accented letters alone must not raise the suspicion: in French they are letters in
  // Windows-1252 too. The last e is a literal of its own, as it would otherwise be read as part of
  // the hex escape.
  EXPECT_TRUE(opened("caf\xE9 cr\xE8me br\xFBl\xE9"
                     "e",
                     "fr.txt")
                  .warnings.empty());
}

}  // namespace
}  // namespace wexal::web
