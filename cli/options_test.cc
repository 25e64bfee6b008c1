#include "cli/options.h"

#include <gtest/gtest.h>

namespace brindlow {
namespace {

TEST(HasArgument, WholeEntryCaseSensitiveAnywhere) {
  using Args = std::vector<std::string>;
  struct Case {
    Args args;
    bool digits, lines;
  };
  const Case cases[] = {
      {{"brindlow-ocr", "shots"}, false, false},
      {{"brindlow-ocr", "shots", "--digits"}, true, false},
      {{"brindlow-ocr", "shots", "--lines", "--digits", "--lines"}, true, true},
      {{"brindlow-ocr", "--digits"}, true, false},            // the folder's place counts
      {{"brindlow-ocr", "--lines", "shots"}, false, true},
      {{"--digits", "shots"}, true, false},                   // so does the program path
      {{"brindlow-ocr", "shots", "--Digits", "-digits", "--digits=1", "--line"}, false, false},
      {{"brindlow-ocr", "shots", " --lines", "--lines "}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hasArgument(c.args, "--digits"), c.digits);
    EXPECT_EQ(hasArgument(c.args, "--lines"), c.lines);
  }
}

TEST(ParseOptions, OneValueFromTheWholeList) {
  EXPECT_FALSE(parseOptions({}).has_value());
  EXPECT_FALSE(parseOptions({"brindlow-ocr"}).has_value());

  std::optional<Options> plain = parseOptions({"brindlow-ocr", "shots"});
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->folder, "shots");
  EXPECT_FALSE(plain->mode.digits);
  EXPECT_FALSE(plain->mode.asLines);
  EXPECT_EQ(plain->jobs, -1);
  EXPECT_FALSE(plain->progress);

  std::optional<Options> all = parseOptions(
      {"brindlow-ocr", "shots", "--progress", "--lines", "--jobs=3", "--digits", "--other"});
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->folder, "shots");
  EXPECT_TRUE(all->mode.digits);
  EXPECT_TRUE(all->mode.asLines);
  EXPECT_EQ(all->jobs, 3);
  EXPECT_TRUE(all->progress);

  // A flag in the folder's place is the folder, and counts as the flag too.
  std::optional<Options> flagFirst = parseOptions({"brindlow-ocr", "--lines", "shots"});
  ASSERT_TRUE(flagFirst.has_value());
  EXPECT_EQ(flagFirst->folder, "--lines");
  EXPECT_TRUE(flagFirst->mode.asLines);
}

}  // namespace
}  // namespace brindlow
