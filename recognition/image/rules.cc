#include "recognition/image/rules.h"

#include <leptonica/allheaders.h>

#include <algorithm>

namespace brindlow {
namespace {

// Darker than this on the evened-out image is ink.
constexpr int kRuleInk = 160;

// The runs of `ink` at least `length` long along one axis (a brick
// opening), as a mask; the components thicker than `thickness` across it
// are dropped. Null on failure.
PixPtr runsAlong(Pix* ink, bool horizontal, int length, int thickness) {
  PixPtr runs(horizontal ? pixOpenBrick(nullptr, ink, length, 1)
                         : pixOpenBrick(nullptr, ink, 1, length));
  if (!runs) return nullptr;
  // Thick components (a solid block, a bar of a big letter) are not rules.
  const l_int32 type = horizontal ? L_SELECT_HEIGHT : L_SELECT_WIDTH;
  PixPtr thin(pixSelectBySize(runs.get(), thickness, thickness, 8, type, L_SELECT_IF_LTE,
                              nullptr));
  return thin;
}

}  // namespace

void removeRules(Pix* grey, int markHeight) {
  if (markHeight <= 0 || pixGetDepth(grey) != 8) return;
  PixPtr ink(pixThresholdToBinary(grey, kRuleInk));
  if (!ink) return;
  const int width = pixGetWidth(grey), height = pixGetHeight(grey);
  const int thickness = std::max(2, markHeight / 3);
  const int across = static_cast<int>(kHorizontalRule * markHeight);
  const int down = static_cast<int>(kVerticalRule * markHeight);
  const int joined = static_cast<int>(kJoinedVerticalRule * markHeight);
  PixPtr rules;
  auto add = [&rules](PixPtr found) {
    if (!found) return;
    if (!rules) {
      rules = std::move(found);
    } else {
      pixOr(rules.get(), rules.get(), found.get());
    }
  };
  if (across <= width) {
    PixPtr horizontal = runsAlong(ink.get(), true, across, thickness);
    if (horizontal && joined <= height) {
      // The ink joined to the horizontal rules: frames and grids.
      PixPtr frames(pixSeedfillBinary(nullptr, horizontal.get(), ink.get(), 8));
      if (frames) add(runsAlong(frames.get(), false, joined, thickness));
    }
    add(std::move(horizontal));
  }
  if (down <= height) add(runsAlong(ink.get(), false, down, thickness));
  if (!rules) return;
  // A pixel more around each rule: its anti-aliased edge.
  PixPtr wide(pixDilateBrick(nullptr, rules.get(), 3, 3));
  if (wide) pixPaintThroughMask(grey, wide.get(), 0, 0, 255);
}

}  // namespace brindlow
