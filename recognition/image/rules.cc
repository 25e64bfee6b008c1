#include "recognition/image/rules.h"

#include <leptonica/allheaders.h>

#include <algorithm>

namespace brindlow {
namespace {

// Darker than kDarkInk on the evened-out image is ink: a dark rule is found
// by its core. On paper, darker than kLightInk is ink as well, for the light
// grey rules of many scanned forms; on a photo or a video frame that level
// joins the halos of big letters into runs (the top strokes of 不了 side by
// side on a subtitle) and finds edges in the texture.
constexpr int kDarkInk = 160;
constexpr int kLightInk = 220;

// The runs of `ink` at least `length` long along one axis (a brick
// opening), as a mask, without the parts thicker than `thickness` across
// it: a solid block or the bar of a big letter is not a rule. Thickness is
// measured where the run is, not over its whole box: a rule of a scan a
// fraction of a degree askew climbs more than its own thickness over its
// length. Null on failure.
PixPtr runsAlong(Pix* ink, bool horizontal, int length, int thickness) {
  PixPtr runs(horizontal ? pixOpenBrick(nullptr, ink, length, 1)
                         : pixOpenBrick(nullptr, ink, 1, length));
  if (!runs) return nullptr;
  PixPtr thick(horizontal ? pixOpenBrick(nullptr, runs.get(), 1, thickness + 1)
                          : pixOpenBrick(nullptr, runs.get(), thickness + 1, 1));
  if (!thick) return nullptr;
  pixSubtract(runs.get(), runs.get(), thick.get());
  // What is left of a thick part's edges is short: only long runs count.
  return PixPtr(horizontal ? pixOpenBrick(nullptr, runs.get(), length, 1)
                           : pixOpenBrick(nullptr, runs.get(), 1, length));
}

// The rules of `ink` (see removeRules), added to `rules`.
void findRules(Pix* ink, int markHeight, PixPtr& rules) {
  const int width = pixGetWidth(ink), height = pixGetHeight(ink);
  const int thickness = std::max(2, markHeight / 3);
  const int across = static_cast<int>(kHorizontalRule * markHeight);
  const int down = static_cast<int>(kVerticalRule * markHeight);
  const int joined = static_cast<int>(kJoinedVerticalRule * markHeight);
  auto add = [&rules](PixPtr found) {
    if (!found) return;
    if (!rules) {
      rules = std::move(found);
    } else {
      pixOr(rules.get(), rules.get(), found.get());
    }
  };
  if (across <= width) {
    PixPtr horizontal = runsAlong(ink, true, across, thickness);
    if (horizontal && joined <= height) {
      // The ink joined to the horizontal rules: frames and grids.
      PixPtr frames(pixSeedfillBinary(nullptr, horizontal.get(), ink, 8));
      if (frames) add(runsAlong(frames.get(), false, joined, thickness));
    }
    add(std::move(horizontal));
  }
  if (down <= height) add(runsAlong(ink, false, down, thickness));
}

}  // namespace

void removeRules(Pix* grey, int markHeight, bool onPaper) {
  if (markHeight <= 0 || pixGetDepth(grey) != 8) return;
  PixPtr rules;
  auto findAt = [&](int level) {
    PixPtr ink(pixThresholdToBinary(grey, level));
    if (ink) findRules(ink.get(), markHeight, rules);
  };
  findAt(kDarkInk);
  if (onPaper) findAt(kLightInk);
  if (!rules) return;
  // A pixel more around each rule: its anti-aliased edge.
  PixPtr wide(pixDilateBrick(nullptr, rules.get(), 3, 3));
  if (wide) pixPaintThroughMask(grey, wide.get(), 0, 0, 255);
}

}  // namespace brindlow
