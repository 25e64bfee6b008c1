#include "recognition/prepare.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Grey levels between a mark and its background; below it is noise or
// anti-aliasing.
constexpr int kInkContrast = 48;
// A band is inverted only when its light marks outnumber its dark ones this
// many times over: uneven light leaves light patches beside dark text.
constexpr int kInvertRatio = 4;
// Text covers less of a band than this; more light pixels than that are a
// lit patch of the background (a shadow's edge), not light text.
constexpr double kMaxInkShare = 0.4;
// Rows on either side whose backgrounds are smoothed together.
constexpr int kSmoothRows = 4;
// Rows whose backgrounds differ by more than this start a new band.
constexpr int kBandStep = 24;

// Background evening: tiles of 10 x 15 pixels, pixels darker than 100 taken
// for ink, and a tile needs 50 background pixels to count.
constexpr int kBackgroundTile = 10;
constexpr int kBackgroundInk = 100;
constexpr int kBackgroundMinCount = 50;

// Text comes out best at about this median mark height, in pixels.
constexpr int kTargetMarkHeight = 20;
constexpr double kMaxUpscale = 3.0;

l_uint8* rowOf(Pix* grey, l_int32 y) {
  return reinterpret_cast<l_uint8*>(pixGetData(grey) + static_cast<size_t>(y) * pixGetWpl(grey));
}

// The commonest grey level of each row, in steps of 8: the row's background.
std::vector<int> rowBackgrounds(Pix* grey) {
  const l_int32 w = pixGetWidth(grey), h = pixGetHeight(grey);
  std::vector<int> backgrounds(h);
  for (l_int32 y = 0; y < h; ++y) {
    const l_uint8* row = rowOf(grey, y);
    int counts[32] = {};
    for (l_int32 x = 0; x < w; ++x) ++counts[GET_DATA_BYTE(row, x) >> 3];
    backgrounds[y] = static_cast<int>(std::max_element(counts, counts + 32) - counts) * 8 + 4;
  }
  // The median over a few rows: under uneven light a single row's commonest
  // level jumps from one side of the gradient to the other.
  std::vector<int> smoothed(h);
  for (l_int32 y = 0; y < h; ++y) {
    const l_int32 from = std::max(0, y - kSmoothRows), to = std::min(h, y + kSmoothRows + 1);
    std::vector<int> window(backgrounds.begin() + from, backgrounds.begin() + to);
    std::nth_element(window.begin(), window.begin() + window.size() / 2, window.end());
    smoothed[y] = window[window.size() / 2];
  }
  return smoothed;
}

}  // namespace

PixPtr toGrey(Pix* pix) {
  if (pixGetDepth(pix) == 32) return PixPtr(pixConvertRGBToLuminance(pix));
  return PixPtr(pixConvertTo8(pix, 0));
}

void darkenTextOnLight(Pix* grey) {
  const l_int32 w = pixGetWidth(grey), h = pixGetHeight(grey);
  const std::vector<int> backgrounds = rowBackgrounds(grey);
  l_int32 start = 0;
  long long lighter = 0, darker = 0;
  for (l_int32 y = 0; y <= h; ++y) {
    if (y == h || (y > start && std::abs(backgrounds[y] - backgrounds[y - 1]) > kBandStep)) {
      const long long area = static_cast<long long>(y - start) * w;
      if (lighter > kInvertRatio * darker && lighter < kMaxInkShare * area) {
        for (l_int32 r = start; r < y; ++r) {
          l_uint8* row = rowOf(grey, r);
          for (l_int32 x = 0; x < w; ++x) SET_DATA_BYTE(row, x, 255 - GET_DATA_BYTE(row, x));
        }
      }
      start = y;
      lighter = darker = 0;
      if (y == h) break;
    }
    const l_uint8* row = rowOf(grey, y);
    const int background = backgrounds[y];
    for (l_int32 x = 0; x < w; ++x) {
      const int v = GET_DATA_BYTE(row, x);
      lighter += v > background + kInkContrast;
      darker += v < background - kInkContrast;
    }
  }
}

int medianMarkHeight(Pix* grey) {
  const l_int32 w = pixGetWidth(grey), h = pixGetHeight(grey);
  const std::vector<int> backgrounds = rowBackgrounds(grey);
  PixPtr ink(pixCreate(w, h, 1));
  if (!ink) return 0;
  for (l_int32 y = 0; y < h; ++y) {
    const l_uint8* row = rowOf(grey, y);
    l_uint32* out = pixGetData(ink.get()) + static_cast<size_t>(y) * pixGetWpl(ink.get());
    for (l_int32 x = 0; x < w; ++x) {
      if (GET_DATA_BYTE(row, x) < backgrounds[y] - kInkContrast) SET_DATA_BIT(out, x);
    }
  }
  Boxa* boxes = pixConnCompBB(ink.get(), 8);
  if (!boxes) return 0;
  std::vector<int> heights;
  for (l_int32 i = 0; i < boxaGetCount(boxes); ++i) {
    l_int32 bx, by, bw, bh;
    if (boxaGetBoxGeometry(boxes, i, &bx, &by, &bw, &bh) != 0) continue;
    // Dots and specks, rules and frames say nothing about the text size.
    if (bh >= 4 && bh <= h / 3 && bw <= 4 * bh) heights.push_back(bh);
  }
  boxaDestroy(&boxes);
  if (heights.empty()) return 0;
  std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
  return heights[heights.size() / 2];
}

double upscaleFactor(int markHeight, int targetHeight, double maxScale, int width, int height) {
  if (markHeight <= 0 || markHeight >= targetHeight || width <= 0 || height <= 0) return 1.0;
  double scale = std::min(maxScale, static_cast<double>(targetHeight) / markHeight);
  scale = std::min(scale, static_cast<double>(kEngineMaxSide) / std::max(width, height));
  scale = std::min(scale, std::sqrt(static_cast<double>(kMaxScaledPixels) / width / height));
  return std::max(1.0, scale);
}

PixPtr prepareImage(Pix* decoded) {
  PixPtr grey = toGrey(decoded);
  if (!grey) return nullptr;
  darkenTextOnLight(grey.get());
  // An even background: shadows, uneven light and tinted panels become
  // white, so one threshold fits the whole line; a clean page keeps its
  // full contrast.
  PixPtr even(pixBackgroundNorm(grey.get(), nullptr, nullptr, kBackgroundTile,
                                kBackgroundTile * 3 / 2, kBackgroundInk, kBackgroundMinCount,
                                255, 2, 1));
  if (even) grey = std::move(even);
  const l_int32 w = pixGetWidth(grey.get()), h = pixGetHeight(grey.get());
  const double scale =
      upscaleFactor(medianMarkHeight(grey.get()), kTargetMarkHeight, kMaxUpscale, w, h);
  if (scale <= 1.0) return grey;
  return PixPtr(pixScaleGrayLI(grey.get(), static_cast<l_float32>(scale),
                               static_cast<l_float32>(scale)));
}

int widestBlankRun(Pix* grey, int from, int to, int top, int bottom) {
  from = std::max(0, from);
  to = std::min(to, static_cast<int>(pixGetWidth(grey)));
  top = std::max(0, top);
  bottom = std::min(bottom, static_cast<int>(pixGetHeight(grey)));
  if (top >= bottom) return 0;
  int widest = 0, run = 0;
  for (int x = from; x < to; ++x) {
    bool blank = true;
    for (int y = top; y < bottom && blank; ++y) blank = GET_DATA_BYTE(rowOf(grey, y), x) >= kBlankAbove;
    run = blank ? run + 1 : 0;
    widest = std::max(widest, run);
  }
  return widest;
}
