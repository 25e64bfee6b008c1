// The hard cases of real screenshots (tests/hard_cases), read by the
// built tool: each fixture's text must come back exactly.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"

namespace brindlow {
namespace test {
namespace {

struct HardCase {
  const char* file;
  const char* lines;   // "--lines"
  const char* plain;   // no flag
  const char* digits;  // "--digits"; null where English only cannot read it
};

// In name order, as the tool lists them.
const HardCase kCases[] = {
    // White heading on a purple bar above small dark body text.
    {"coloured_band.png", "Release notes\nUpdated three days ago",
     "Release notes Updated three days ago", "Release notes\nUpdated three days ago"},
    // Light grey text on a dark-mode page.
    {"dark_line.png", "Notifications: 12 unread", "Notifications: 12 unread",
     "Notifications: 12 unread"},
    // A label and its value far apart on one row are two lines, not one.
    {"label_value.png", "Level\n12,480", "Level 12,480", "Level\n12,480"},
    // Light grey placeholder text under a black heading is not lost.
    {"light_text.png", "Search settings\nType to search files and folders",
     "Search settings Type to search files and folders",
     "Search settings\nType to search files and folders"},
    // Small Chinese text keeps its spaces around Latin words.
    {"mixed_spacing.png", "查找一个 TLS 公钥", "查找一个 TLS 公钥", nullptr},
    // A spaced dash in a score keeps its spaces.
    {"score_dash.png", "12 - 5", "12 - 5", "12 - 5"},
    // A short Chinese caption, which the English model must not win.
    {"short_chinese.png", "输出文件", "输出文件", nullptr},
    // 10-pixel grey UI text, full stop included.
    {"small_text.png", "Settings are saved when you close it.",
     "Settings are saved when you close it.", "Settings are saved when you close it."},
};

TEST(HardCases, ReadExactlyInEveryMode) {
  const std::string folder = BRINDLOW_HARD_CASES;
  struct Mode {
    std::vector<std::string> flags;
    const char* HardCase::*expected;
  };
  const Mode modes[] = {{{"--lines"}, &HardCase::lines},
                        {{}, &HardCase::plain},
                        {{"--digits", "--lines"}, &HardCase::digits}};
  for (const Mode& mode : modes) {
    std::vector<std::string> args = {folder};
    args.insert(args.end(), mode.flags.begin(), mode.flags.end());
    const std::string label = mode.flags.empty() ? "no flag" : mode.flags[0];
    ToolRun run = runTool(args);
    EXPECT_EQ(run.status, 0) << label;
    EXPECT_EQ(run.err, "") << label;
    std::vector<Record> got = parseRecords(run.out);
    ASSERT_EQ(got.size(), std::size(kCases)) << label;
    for (size_t i = 0; i < got.size(); ++i) {
      const HardCase& c = kCases[i];
      EXPECT_EQ(got[i].file, c.file) << label;
      if (c.*mode.expected == nullptr) continue;
      EXPECT_EQ(got[i].text, c.*mode.expected) << label << " " << c.file;
      EXPECT_GT(got[i].conf, 0.5) << label << " " << c.file;
    }
  }
}

}  // namespace
}  // namespace test
}  // namespace brindlow
