/*
 * Runs one table of argument lists through hasArgument, asking each list about two flags, so a
 * match for one must not count for the other.
 */
#include "main/flags.h"

#include <gtest/gtest.h>

namespace {

TEST(HasArgument, WholeEntryCaseSensitiveAnywhere) {
  using Args = std::vector<std::string>;
  struct Case {
    Args args;
    bool digits, lines;
  };
  // Near misses such as "--digits=1", "--line" and " --lines" expect false: no prefix match, case
  // folding or trimming applies.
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

}  // namespace
