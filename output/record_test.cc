/*
 * Checks the text of records byte for byte, and reads some of it back with a JSON parser to show
 * that no value was changed on the way. The functions under test keep no state, so the tests are
 * independent. The one exception in the surroundings is the locale test, which changes a setting
 * of the whole process and has to put it back.
 */
#include "output/record.h"

#include <gtest/gtest.h>

#include <clocale>
#include <nlohmann/json.hpp>
#include <string>

namespace brindlow {
namespace {

TEST(Escape, ReadsBackExactlyOnOneLine) {
  // The text with a NUL is given its length, 8, because a plain C string would end at the NUL and
  // never test the bytes after it.
  const std::string texts[] = {
      "",
      "Level 3",
      "say \"hi\"",
      "back\\slash",
      "tab\there",
      "two\nlines\r\n",
      std::string("nul\0byte", 8),
      "\x01\x1f\x7f",
      "床前明月光，疑是地上霜。",
      "caf\xc3\xa9 / e\xcc\x81",
      "\xe2\x80\xa8 line separator",
  };
  for (const std::string& text : texts) {
    std::string literal = escape(text);
    // A raw line feed or carriage return would split the record for a reader that goes line by
    // line, so both must come out as escapes.
    EXPECT_EQ(literal.find('\n'), std::string::npos) << text;
    EXPECT_EQ(literal.find('\r'), std::string::npos) << text;
    EXPECT_EQ(nlohmann::json::parse(literal).get<std::string>(), text) << literal;
  }
}

TEST(Escape, InvalidUtf8BecomesReplacementCharacter) {
  // The literals are split before "b" because a hex escape takes every hex digit that follows, and
  // b is one.
  EXPECT_EQ(escape("a\xff" "b"), "\"a\xef\xbf\xbd" "b\"");
  // A lead byte whose second byte never comes, at the very end of the text, still gives one
  // replacement character.
  EXPECT_EQ(escape("\xc3"), "\"\xef\xbf\xbd\"");
}

TEST(FormatConfidence, ThreeDecimalsNeverExponent) {
  // The cases near the edges: 0.9995f is a little less than 0.9995 and rounds down, 0.9996f rounds
  // up to 1.000, and 1e-20f would get an exponent in a shortest form. The last row holds values
  // that are clamped, and -0, which must lose its sign.
  const std::pair<float, const char*> cases[] = {
      {0.0f, "0.000"},   {1.0f, "1.000"},    {0.75f, "0.750"},   {0.5f, "0.500"},
      {0.0004f, "0.000"}, {0.9995f, "0.999"}, {0.9996f, "1.000"}, {1e-20f, "0.000"}, {0.123456f, "0.123"},
      {-0.0f, "0.000"},  {-0.5f, "0.000"},   {7.0f, "1.000"},
  };
  for (const auto& [conf, expected] : cases) {
    EXPECT_EQ(formatConfidence(conf), expected) << conf;
  }
  EXPECT_EQ(formatConfidence(std::nanf("")), "0.000");
}

// Steps of 0.0005 put every odd i at or next to the middle between two results, where rounding is
// most likely to differ. At i = 125 the value is exactly 0.0625, a true tie, and both ways must
// pick the same neighbour.
TEST(FormatConfidence, MatchesPrintfOfTheWidenedFloat) {
  for (int i = 0; i <= 2000; ++i) {
    float conf = static_cast<float>(i) / 2000.0f;
    char expected[16];
    std::snprintf(expected, sizeof expected, "%.3f", static_cast<double>(conf));
    ASSERT_EQ(formatConfidence(conf), expected) << conf;
  }
}

TEST(FormatConfidence, IgnoresTheLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // Copied, because the string setlocale returned may be overwritten by the next call of it.
  std::string saved = old ? old : "C";
  // German writes a decimal comma, so a formatter that followed the locale would give "0,750",
  // which is not JSON. When the locale is missing this call changes nothing, so the skip has
  // nothing to restore.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
    GTEST_SKIP() << "no de_DE locale (scripts/install-deps --test installs locales-all)";
  }
  // An EXPECT, so that a failure still goes on to restore the locale for the tests after it.
  EXPECT_EQ(formatConfidence(0.75f), "0.750");
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(FormatRecord, ShapeAndOrderOfMembers) {
  EXPECT_EQ(formatRecord("a.png", "Level 3", 0.5f),
            R"({"file":"a.png","text":"Level 3","conf":0.500})");
  EXPECT_EQ(formatRecord("blank.jpg", "", 0.0f), R"({"file":"blank.jpg","text":"","conf":0.000})");
  EXPECT_EQ(formatRecord("x\".png", "a\nb", 1.0f),
            R"({"file":"x\".png","text":"a\nb","conf":1.000})");
}

TEST(FormatRecord, LinesFollowTheConfidenceOnlyWhenAsked) {
  PageResult page;
  page.text = "Level 3\n\"x\"";
  page.conf = 0.75f;
  // Boxes are left, top, right, bottom here and left, top, width, height in the record:
  // {0,50,7,51} becomes [0,50,7,1], one pixel high.
  page.lines = {{"Level 3", 0.5f, {10, 20, 110, 45}}, {"\"x\"", 1.0f, {0, 50, 7, 51}}};
  // All defaults: no text, confidence 0 and no lines, as the third case expects.
  PageResult blank;
  const struct {
    PageResult page;
    RecordShape shape;
    const char* record;
  } cases[] = {
      {page, {}, R"({"file":"a.png","text":"Level 3\n\"x\"","conf":0.750})"},
      {page, {true},
       R"({"file":"a.png","text":"Level 3\n\"x\"","conf":0.750,"lines":[)"
       R"({"text":"Level 3","conf":0.500,"box":[10,20,100,25]},)"
       R"({"text":"\"x\"","conf":1.000,"box":[0,50,7,1]}]})"},
      {blank, {true}, R"({"file":"a.png","text":"","conf":0.000,"lines":[]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatRecord("a.png", c.page, c.shape), c.record);
}

// "error" comes last, on a page not read alone, with the system's words
// after the reason when there are some.
TEST(FormatRecord, ErrorOnlyForAPageNotRead) {
  PageResult read;
  read.text = "x";
  read.conf = 0.5f;
  // The first member of the shape asks for "lines" and the second for "error"; `both` shows that
  // "error" comes after "lines".
  const RecordShape why{false, true}, both{true, true};
  const struct {
    PageResult page;
    RecordShape shape;
    const char* record;
  } cases[] = {
      {read, why, R"({"file":"a.png","text":"x","conf":0.500})"},
      {PageResult{}, why, R"({"file":"a.png","text":"","conf":0.000})"},  // blank
      {notRead(Unread::notFound), why,
       R"({"file":"a.png","text":"","conf":0.000,"error":"not found"})"},
      {notRead(Unread::damaged, "Input/output error"), both,
       R"({"file":"a.png","text":"","conf":0.000,"lines":[],"error":"truncated or damaged: Input/output error"})"},
      {notRead(Unread::engineCrash, "Segmentation \"fault\""), why,
       R"({"file":"a.png","text":"","conf":0.000,"error":"engine crash: Segmentation \"fault\""})"},
      {notRead(Unread::outOfTime), RecordShape{}, R"({"file":"a.png","text":"","conf":0.000})"},
  };
  // The last case is a page not read in a run that did not ask why: its record has the same bytes
  // as a blank page's.
  for (const auto& c : cases) EXPECT_EQ(formatRecord("a.png", c.page, c.shape), c.record);
}

TEST(FormatRecord, ParsesAsJsonWithTheExactValues) {
  std::string line = formatRecord("d\xc3\xa9j\xc3\xa0 vu\\.png", "one\ttwo\n三", 0.25f);
  nlohmann::json record = nlohmann::json::parse(line);
  EXPECT_EQ(record["file"], "d\xc3\xa9j\xc3\xa0 vu\\.png");
  EXPECT_EQ(record["text"], "one\ttwo\n三");
  // 0.25 survives the three decimals unchanged; a value such as 0.123456 would read back as 0.123.
  EXPECT_DOUBLE_EQ(record["conf"].get<double>(), 0.25);
}

}  // namespace
}  // namespace brindlow
