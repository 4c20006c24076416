/*
 * Checks the reports as exact text, not as parsed JSON, so a changed member order, an added space
 * or another form of escape fails here even where a parser would see the same value. The inputs
 * are filled in by hand, without running a conversion. Long reports are checked only at their
 * start, their end or for one piece, and are printed when that fails.
 */
#include "report_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wexal::web {
namespace {

// Members left unset show how defaults are written: "" for texts and false for `too_long`.
TEST(ReportJsonTest, WritesEveryFieldTheScriptReads) {
  PageResult result;
  result.warnings = {"w"};
  result.changes = {{"\u201C", "U+201C", "\"", 3, {1, 2}}};
  result.encoding_used = "UTF-16";
  result.preview = {{"", {{"a", false}, {"\"", true}}}, {"flag", {}}};
  // Set by hand while no file is given: the report copies this number and measures nothing.
  result.size = 7;
  result.size_at_least = true;
  result.suggested_variable = "x2_notes";
  result.download_name = "main.notes.89t";
  EXPECT_EQ(to_json(result),
            R"({"error":"","field":"","warnings":["w"],)"
            R"("changes":[{"shown":"“","code":"U+201C","became":"\"","count":3,"lines":[1,2]}],)"
            R"("size":7,"sizeAtLeast":true,"tooLong":false,"suggestedFolder":"",)"
            R"("suggestedVariable":"x2_notes","encoding":"UTF-16","download":"main.notes.89t",)"
            R"("preview":[{"flag":"","parts":[["a",0],["\"",1]]},{"flag":"flag","parts":[]}]})");
}

// The calls depend on their order, since each leaves in `shown` the lines that the next one
// compares with.
TEST(ReportJsonTest, GivesThePageOnlyThePreviewLinesItDoesNotShow) {
  const PreviewLine a{"", {{"a", false}}};
  const PreviewLine quote{"", {{"\"", true}}};
  const PreviewLine b{"flag", {}};
  std::vector<std::string> shown;
  // The first time, and whenever the page shows none, every line.
  const std::string both = R"({"count":2,"changed":[[0,"{\"flag\":\"\",\"parts\":[[\"a\",0]]}"],)"
                           R"([1,"{\"flag\":\"\",\"parts\":[[\"\\\"\",1]]}"]]})";
  EXPECT_EQ(changed_lines_json({a, quote}, shown, false), both);
  EXPECT_EQ(changed_lines_json({a, quote}, shown, false), R"({"count":2,"changed":[]})");
  // `shown` already matches here, so only `fresh` makes both lines go out again.
  EXPECT_EQ(changed_lines_json({a, quote}, shown, true), both);
  // A line changed, and one more: only those two.
  EXPECT_EQ(changed_lines_json({b, quote, a}, shown, false),
            R"({"count":3,"changed":[[0,"{\"flag\":\"flag\",\"parts\":[]}"],)"
            R"([2,"{\"flag\":\"\",\"parts\":[[\"a\",0]]}"]]})");
  // Fewer lines: the count says so, and what stays the same is not sent.
  EXPECT_EQ(changed_lines_json({b}, shown, false), R"({"count":1,"changed":[]})");
  // The call before cut `shown` to one line, so index 1 counts as new.
  EXPECT_EQ(changed_lines_json({b, a}, shown, false),
            R"({"count":2,"changed":[[1,"{\"flag\":\"\",\"parts\":[[\"a\",0]]}"]]})");
}

TEST(ReportJsonTest, EscapesWhatJsonMustEscape) {
  PageResult result;
  // Quotes, backslashes and control characters are escaped; a line
  // separator is valid in a JSON string and stays.
  result.error = "a\"b\\c\x1A\n\u2028";
  const std::string json = to_json(result);
  EXPECT_TRUE(json.starts_with(R"({"error":"a\"b\\c\u001A\u000A)"
                               "\u2028\","))
      << json;
}

TEST(ReportJsonTest, GivesThePageTheCoresListsAndLimits) {
  const std::string facts = facts_json();
  EXPECT_TRUE(
      facts.starts_with(R"({"models":[{"value":"ti89","name":"TI-89","text":".89t","group":".89g",)"
                        R"("menu":"TI-89 or TI-89 Titanium"},)"))
      << facts;
  // The delimiter x is needed because the text holds a parenthesis followed by a quote, which
  // would end a plain raw string.
  EXPECT_NE(
      facts.find(
          R"x({"value":"shift_jis","name":"Shift_JIS","menu":"Shift_JIS (Japanese)","byPage":true})x"),
      std::string::npos)
      << facts;
  // The prefix follows from the limit: 4 * (65533 + 1) + 3 = 262139.
  EXPECT_TRUE(facts.ends_with(
      R"("signatures":["**TI89**","**TI92P*","**TI92P*","**TI92**"],"limit":65533,)"
      R"("largest":1048576,"prefix":262139,)"
      // 0451:E004 and 0451:E001, as the browser names a device.
      R"("usb":{"devices":[{"vendorId":1105,"productId":57348,"device":"titanium"},)"
      R"({"vendorId":1105,"productId":57345,"device":"cable"}],)"
      R"("configuration":1,"interface":0,"in":1,"out":2,"cableLimit":65527,"answerWait":2000}})"))
      << facts;
}

}  // namespace
}  // namespace wexal::web
