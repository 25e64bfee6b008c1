#include "recognition/ink_marks.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace brindlow {
namespace {

TextQuad box(float x, float y, float w, float h) {
  TextQuad quad;
  quad.corners = {cv::Point2f(x, y), cv::Point2f(x + w, y), cv::Point2f(x + w, y + h), cv::Point2f(x, y + h)};
  quad.score = 0.9f;
  return quad;
}

// A white view with dark blocks standing for letters and words.
cv::Mat viewWith(const std::vector<cv::Rect>& blocks) {
  cv::Mat grey(200, 400, CV_8U, cv::Scalar(255));
  for (const cv::Rect& block : blocks) cv::rectangle(grey, block, cv::Scalar(0), cv::FILLED);
  return grey;
}

TEST(UnexplainedMarks, LetterSizedInkOutsideTheSureLinesCounts) {
  const MarkRule rule;
  const cv::Rect where(1000, 500, 400, 200);  // of the page at scale 0.5
  struct Case {
    std::string what;
    std::vector<cv::Rect> blocks;     // in the view
    std::vector<TextQuad> sure;       // in page pixels
    std::vector<double> letters;      // of each mark left, top to bottom
  };
  const std::vector<Case> cases = {
      {"a letter", {{50, 50, 10, 12}}, {}, {1}},
      // Its steps stand 62 by 14.
      {"a word counts its letters by its width", {{50, 50, 60, 12}}, {}, {62.0 / 14}},
      {"a speck is no letter", {{50, 50, 2, 2}}, {}, {}},
      {"a rule is no letter", {{10, 50, 380, 2}}, {}, {}},
      // The line at page (2100, 1100): (50, 50) in the view at 0.5.
      {"a letter inside a sure line is explained", {{50, 50, 10, 12}}, {box(2090, 1090, 200, 40)}, {}},
      {"and one hanging just past its box", {{50, 66, 10, 6}}, {box(2090, 1090, 200, 40)}, {}},
      {"a letter well below a sure line is not", {{50, 150, 10, 12}}, {box(2090, 1090, 200, 40)}, {1}},
  };
  for (const Case& c : cases) {
    std::vector<const TextQuad*> sure;
    for (const TextQuad& quad : c.sure) sure.push_back(&quad);
    const std::vector<InkMark> marks = unexplainedMarks(inkOf(viewWith(c.blocks), rule), where, 0.5, sure, rule);
    ASSERT_EQ(marks.size(), c.letters.size()) << c.what;
    for (size_t i = 0; i < marks.size(); ++i) EXPECT_NEAR(marks[i].letters, c.letters[i], 1e-9) << c.what;
  }
}

TEST(UnexplainedMarks, ASureBoxOverLinesRunTogetherExplainsNoneOfTheirInk) {
  MarkRule rule;
  const cv::Rect where(1000, 500, 400, 200);  // of the page at scale 0.5
  // Four rows of four words, 8 high at a pitch of 14, under one sure box
  // 60 high in the view (page box 2080, 1080, 300 x 120).
  std::vector<cv::Rect> words;
  for (int row = 0; row < 4; ++row) {
    for (int word = 0; word < 4; ++word) words.emplace_back(45 + word * 35, 44 + row * 14, 30, 8);
  }
  const TextQuad block = box(2080, 1080, 300, 120);
  // One row of the same words, under a box that fits it.
  std::vector<cv::Rect> row(words.begin(), words.begin() + 4);
  const TextQuad line = box(2080, 1080, 300, 28);
  const std::vector<const TextQuad*> blockSure = {&block}, lineSure = {&line};
  const cv::Mat blockInk = inkOf(viewWith(words), rule), rowInk = inkOf(viewWith(row), rule);
  EXPECT_TRUE(unexplainedMarks(blockInk, where, 0.5, blockSure, rule).empty()) << "the rule off";
  rule.mostRowHeights = 3;
  EXPECT_EQ(unexplainedMarks(blockInk, where, 0.5, blockSure, rule).size(), 16u) << "lines run together";
  EXPECT_TRUE(unexplainedMarks(rowInk, where, 0.5, lineSure, rule).empty()) << "one line";
}

TEST(UnexplainedMarks, AMarkIsPlacedAndSizedAtItsScale) {
  const MarkRule rule;
  const std::vector<InkMark> marks =
      unexplainedMarks(inkOf(viewWith({{100, 40, 10, 20}}), rule), cv::Rect(300, 700, 400, 200), 2, {}, rule);
  ASSERT_EQ(marks.size(), 1u);
  // The ink steps run a pixel past the block all round.
  EXPECT_EQ(marks[0].height, 22);
  EXPECT_NEAR(marks[0].centre.x, 300 + 105, 1);
  EXPECT_NEAR(marks[0].centre.y, 700 + 50, 1);
}

// Marks of ink as a finer look sees them: `rows` rows of `words` words
// each, `height` high and `pitch` apart, from (x, y).
std::vector<cv::Rect> rowsOfWords(int x, int y, int rows, int words, int height, int pitch) {
  std::vector<cv::Rect> marks;
  for (int row = 0; row < rows; ++row) {
    for (int word = 0; word < words; ++word) marks.emplace_back(x + word * 60, y + row * pitch, 50, height);
  }
  return marks;
}

TEST(HoldsOneRow, ABoxFarTallerThanItsLettersRanLinesTogether) {
  const MarkRule rule;
  struct Case {
    std::string what;
    std::vector<cv::Rect> marks;
    cv::Rect box;
    bool oneRow;
  };
  std::vector<cv::Rect> lowercase = rowsOfWords(10, 14, 1, 6, 8, 0);  // x-height only
  for (const cv::Rect& tall : rowsOfWords(30, 10, 1, 3, 14, 0)) lowercase.push_back(tall);
  std::vector<cv::Rect> specks = rowsOfWords(10, 10, 1, 6, 14, 0);
  for (int i = 0; i < 40; ++i) specks.emplace_back(12 + i * 9, 8 + (i % 5) * 4, 1, 1);
  const std::vector<Case> cases = {
      {"one line of words", rowsOfWords(10, 10, 1, 8, 14, 0), cv::Rect(5, 6, 500, 22), true},
      {"a line of mostly short letters with a few tall ones", lowercase, cv::Rect(5, 6, 400, 22), true},
      {"six lines in one box", rowsOfWords(10, 10, 6, 8, 14, 17), cv::Rect(5, 6, 500, 100), false},
      {"three lines in one box", rowsOfWords(10, 10, 3, 8, 14, 17), cv::Rect(5, 6, 500, 50), false},
      {"a box holding too few marks to judge", rowsOfWords(10, 10, 3, 1, 14, 17), cv::Rect(5, 6, 100, 50), true},
      {"marks outside the box are not its own", rowsOfWords(10, 200, 6, 8, 6, 8), cv::Rect(5, 6, 500, 100), true},
      {"specks of noise are not letters", specks, cv::Rect(5, 6, 400, 36), true},
  };
  for (const Case& c : cases) EXPECT_EQ(holdsOneRow(c.marks, c.box, 3, rule.leastLetter), c.oneRow) << c.what;
}

}  // namespace
}  // namespace brindlow
