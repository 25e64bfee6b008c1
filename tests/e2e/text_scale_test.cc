// Text at the scale of large screens and long images (tests/text_scale): small
// print that a look at the whole image cannot find, beside or under text large
// enough for one, read by the built tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"

namespace brindlow {
namespace test {
namespace {

// The text with each run of white space (line feeds too) one space: how
// lines are split does not count here, their order and letters do.
std::string folded(const std::string& text) {
  std::istringstream words(text);
  std::string word, out;
  while (words >> word) out += (out.empty() ? "" : " ") + word;
  return out;
}

// The text without its white space.
std::string letters(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\n') out += c;
  }
  return out;
}

std::string receiptText() {
  std::string text;
  for (int i = 1; i <= 60; ++i) {
    char row[64];
    std::snprintf(row, sizeof row, "Item %02d coffee beans %d.%02d", i, i % 9 + 1, i * 7 % 100);
    text += (text.empty() ? "" : " ") + std::string(row);
  }
  return text;
}

TEST(TextScale, SmallPrintOfLargeAndLongImagesIsReadInOrder) {
  struct Case {
    const char* file;
    std::string text;  // as --lines reads it, white space folded
    double errors;     // the share of its bytes that may be misread
  };
  // In name order, as the tool lists them.
  const std::vector<Case> cases = {
      // 60 rows of 16-pixel text on a 480 x 3200 receipt: a look at the whole
      // image sees letters 4 pixels high.
      // A misread letter or space here and there is not this test's concern:
      // the rows must all be there, in order.
      {"long_receipt.png", receiptText(), 0.02},
      // One line of 40-pixel text across a 3385 x 90 banner.
      {"thin_banner.png", "Apply the new settings to every folder you read", 0},
      // An 80-pixel heading over 16-pixel text on a 2560 x 1440 screen, and a
      // short footer alone in its corner.
      {"wide_screen.png",
       "Release notes The tool reads every image in a folder and writes one record for each. "
       "Small print on a large screen is found at the scale of its letters. "
       "A heading over it is found whole, at a coarser look. Version 0.2.0 of the tool",
       0},
  };
  for (const std::vector<std::string>& flags :
       {std::vector<std::string>{"--lines"}, std::vector<std::string>{"--lines", "--jobs=2"}}) {
    std::vector<std::string> args = {BRINDLOW_TEXT_SCALE};
    args.insert(args.end(), flags.begin(), flags.end());
    const ToolRun run = runTool(args);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::vector<Record> got = parseRecords(run.out);
    ASSERT_EQ(got.size(), cases.size()) << run.out;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].file, cases[i].file);
      if (cases[i].errors == 0) {
        EXPECT_EQ(folded(got[i].text), cases[i].text) << cases[i].file;
      } else {
        const std::string want = letters(cases[i].text);
        EXPECT_LE(editDistance(letters(got[i].text), want), cases[i].errors * want.size())
            << cases[i].file << ": " << folded(got[i].text);
        // Every row, in order.
        size_t from = 0;
        for (int row = 1; row <= 60; ++row) {
          char item[16];
          std::snprintf(item, sizeof item, "Item %02d", row);
          const size_t at = folded(got[i].text).find(item, from);
          ASSERT_NE(at, std::string::npos) << item << " missing or out of order";
          from = at;
        }
      }
      EXPECT_GT(got[i].conf, 0.8) << cases[i].file;
    }
  }
}

}  // namespace
}  // namespace test
}  // namespace brindlow
