// Neighbouring lines of one row whose boxes overlap. The line finder grows
// each region it finds by a margin in proportion to its height, so the
// boxes of two words of large print a word space apart ("Times" and "New
// Roman" at 90 pixels), or of two cells of a table, reach into each other:
// each would read the letters at the other's edge too ("Times", "s New
// Roman").
#ifndef BRINDLOW_RECOGNITION_OVERLAPS_H_
#define BRINDLOW_RECOGNITION_OVERLAPS_H_

#include <vector>

#include "recognition/neural/detect.h"

namespace brindlow {

// Two boxes are neighbours of one row when each runs across (its top edge
// within this slope of level), their heights lie within kRowHeights of
// each other, each overlaps the other's height by kRowShare of the lower,
// and each reaches past the other's start or end by less than
// kMostOverlap of the narrower (more is one line found twice, left to the
// ladder's choice between scales).
constexpr double kLevelSlope = 0.05;
constexpr double kRowHeights = 1.5;
constexpr double kRowShare = 0.6;
constexpr double kMostOverlap = 0.5;

// `lines` (on the upright page) with each pair of neighbours of one row
// whose boxes overlap parted halfway across the overlap: the margins the
// line finder grows both by are alike for alike heights, so that is the
// middle of the blank between the two. Other lines stay as they are.
void partOverlappingNeighbours(std::vector<TextQuad>& lines);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_OVERLAPS_H_
