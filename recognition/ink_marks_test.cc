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

}  // namespace
}  // namespace brindlow
