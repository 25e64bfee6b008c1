/*
 * Runs partOverlappingNeighbours over a table of boxes and compares the corners with the edges
 * expected. Each case goes in as a copy, since lines are changed in place, and the originals then
 * show that heights did not move. The cases that stay each fail a different condition for
 * neighbours.
 */
#include "recognition/overlaps.h"

#include <gtest/gtest.h>

#include <vector>

namespace brindlow {
namespace {

TextQuad box(float left, float top, float right, float bottom) {
  TextQuad quad;
  // Clockwise from the top left, as levelBox reads them: 0 and 3 bound the left, 1 and 2 the
  // right.
  quad.corners = {cv::Point2f(left, top), cv::Point2f(right, top), cv::Point2f(right, bottom),
                  cv::Point2f(left, bottom)};
  return quad;
}

struct Edges {
  float left, right;
};

TEST(PartOverlappingNeighbours, NeighboursOfARowArePartedHalfwayAcrossTheirOverlap) {
  struct Case {
    const char* what;
    std::vector<TextQuad> lines;
    std::vector<Edges> edges;  // each line's left and right after
  };
  // A tilted line: its top edge climbs a tenth of its width.
  TextQuad tilted = box(300, 250, 960, 340);
  // 66 over a width of 660 is a slope of 0.1, past kLevelSlope, so its overlap of 50 stays.
  tilted.corners[1].y -= 66;
  tilted.corners[2].y -= 66;
  // The first overlap runs from 304 to 350, so both lines end at 327. Two rows share 6 pixels,
  // under 0.6 of 20; the heading's 60 is over 1.5 times 20; the line found twice overlaps by 180,
  // over half of 190.
  const Case cases[] = {
      {"two words of large print", {box(39, 251, 350, 339), box(304, 254, 965, 342)},
       {{39, 327}, {327, 965}}},
      {"a box between two neighbours parted at both ends",
       {box(0, 0, 110, 20), box(100, 0, 210, 20), box(200, 2, 300, 22)},
       {{0, 105}, {105, 205}, {205, 300}}},
      {"boxes that do not meet stay", {box(0, 0, 100, 20), box(110, 0, 200, 20)}, {{0, 100}, {110, 200}}},
      {"lines of two rows stay", {box(0, 0, 120, 20), box(100, 14, 200, 34)}, {{0, 120}, {100, 200}}},
      {"a heading beside small print stays", {box(0, 0, 120, 60), box(100, 10, 200, 30)},
       {{0, 120}, {100, 200}}},
      {"one line found twice stays", {box(0, 0, 200, 20), box(20, 0, 210, 20)}, {{0, 200}, {20, 210}}},
      {"a box within another stays", {box(0, 0, 200, 20), box(50, 0, 150, 20)}, {{0, 200}, {50, 150}}},
      {"a tilted line stays", {box(39, 251, 350, 339), tilted}, {{39, 350}, {300, 960}}},
  };
  for (const Case& c : cases) {
    std::vector<TextQuad> lines = c.lines;
    partOverlappingNeighbours(lines);
    ASSERT_EQ(lines.size(), c.edges.size()) << c.what;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_FLOAT_EQ(lines[i].corners[0].x, c.edges[i].left) << c.what << ", line " << i;
      EXPECT_FLOAT_EQ(lines[i].corners[3].x, c.edges[i].left) << c.what << ", line " << i;
      EXPECT_FLOAT_EQ(lines[i].corners[1].x, c.edges[i].right) << c.what << ", line " << i;
      EXPECT_FLOAT_EQ(lines[i].corners[2].x, c.edges[i].right) << c.what << ", line " << i;
      // Heights are left as they were.
      EXPECT_EQ(lines[i].corners[0].y, c.lines[i].corners[0].y) << c.what;
      EXPECT_EQ(lines[i].corners[2].y, c.lines[i].corners[2].y) << c.what;
    }
  }
}

}  // namespace
}  // namespace brindlow
