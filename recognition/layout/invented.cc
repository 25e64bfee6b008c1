#include "recognition/layout/invented.h"

#include <utf8proc.h>

#include <algorithm>

namespace brindlow {
namespace {

bool inside(int x, int y, const PixelBox& box) {
  return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
}

bool outsideAll(const PixelBox& box, const std::vector<PixelBox>& blocks, double scale) {
  const int x = static_cast<int>((box.left + box.right) / 2 / scale);
  const int y = static_cast<int>((box.top + box.bottom) / 2 / scale);
  return std::none_of(blocks.begin(), blocks.end(),
                      [x, y](const PixelBox& block) { return inside(x, y, block); });
}

}  // namespace

bool onlySigns(const std::string& text) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t i = 0;
  const auto size = static_cast<utf8proc_ssize_t>(text.size());
  while (i < size) {
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(bytes + i, size - i, &cp);
    if (n <= 0) return false;  // not UTF-8: not ours to judge
    switch (utf8proc_category(cp)) {
      case UTF8PROC_CATEGORY_LU:
      case UTF8PROC_CATEGORY_LL:
      case UTF8PROC_CATEGORY_LT:
      case UTF8PROC_CATEGORY_LM:
      case UTF8PROC_CATEGORY_LO:
      case UTF8PROC_CATEGORY_ND:
      case UTF8PROC_CATEGORY_NL:
      case UTF8PROC_CATEGORY_NO:
        return false;
      default:
        break;
    }
    i += n;
  }
  return true;
}

void dropInventedPieces(std::vector<LinePiece>& pieces, const std::vector<PixelBox>& textBlocks,
                        double scale) {
  std::vector<LinePiece> kept;
  for (LinePiece& piece : pieces) {
    if (onlySigns(piece.text) && piece.text != "-") continue;
    if (!textBlocks.empty() && piece.confidence < kOutsideTextFloor &&
        outsideAll(piece.box, textBlocks, scale)) {
      continue;
    }
    kept.push_back(std::move(piece));
  }
  pieces = std::move(kept);
}

}  // namespace brindlow
