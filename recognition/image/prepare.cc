#include "recognition/image/prepare.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "recognition/image/ink.h"
#include "recognition/image/rules.h"
#include "recognition/image/limits.h"

namespace brindlow {
namespace {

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

// The darkest ink level of a strip of rows is the level that this many of its
// pixels (or one in 2000, if more) are at or below: a few dark specks do not
// count.
constexpr long long kInkSample = 16;

// A background at least this light is a clean page or panel; under uneven
// light or in a photo it is darker, and stretching would raise the noise.
constexpr int kCleanPage = 232;

// Text comes out best at about this median mark height, in pixels.
constexpr int kTargetMarkHeight = 20;
constexpr double kMaxUpscale = 3.0;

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

bool isPaper(Pix* decoded) {
  // Every fourth pixel of every fourth row tells the mean well enough.
  constexpr int kSampling = 4;
  float level = 0;
  if (pixGetDepth(decoded) == 32) {
    float red = 0, green = 0, blue = 0;
    if (pixGetAverageMaskedRGB(decoded, nullptr, 0, 0, kSampling, L_MEAN_ABSVAL, &red, &green,
                               &blue) != 0) {
      return false;
    }
    level = 0.299f * red + 0.587f * green + 0.114f * blue;
  } else {
    // A plain grey image is measured as it is; a copy is made only of one
    // with a palette or of 1 bit.
    PixPtr converted;
    Pix* grey = decoded;
    if (pixGetDepth(decoded) != 8 || pixGetColormap(decoded)) {
      converted.reset(pixConvertTo8(decoded, 0));
      grey = converted.get();
    }
    if (!grey ||
        pixGetAverageMasked(grey, nullptr, 0, 0, kSampling, L_MEAN_ABSVAL, &level) != 0) {
      return false;
    }
  }
  return level >= kPaperLevel;
}

void darkenTextOnLight(Pix* grey) {
  const l_int32 w = pixGetWidth(grey), h = pixGetHeight(grey);
  const std::vector<int> backgrounds = rowBackgrounds(grey);
  l_int32 start = 0;
  long long lighter = 0, darker = 0, lightEdges = 0;
  for (l_int32 y = 0; y <= h; ++y) {
    if (y == h || (y > start && std::abs(backgrounds[y] - backgrounds[y - 1]) > kBandStep)) {
      const long long area = static_cast<long long>(y - start) * w;
      // A dark band runs from edge to edge; where the page is light at the
      // band's ends, the "band" is the bars of big dark letters ("TEST").
      const bool edgeToEdge = lightEdges * 2 < y - start;
      if (edgeToEdge && lighter > kInvertRatio * darker && lighter < kMaxInkShare * area) {
        for (l_int32 r = start; r < y; ++r) {
          l_uint8* row = rowOf(grey, r);
          for (l_int32 x = 0; x < w; ++x) SET_DATA_BYTE(row, x, 255 - GET_DATA_BYTE(row, x));
        }
      }
      start = y;
      lighter = darker = lightEdges = 0;
      if (y == h) break;
    }
    const l_uint8* row = rowOf(grey, y);
    const int background = backgrounds[y];
    lightEdges += GET_DATA_BYTE(row, 0) > background + kInkContrast &&
                  GET_DATA_BYTE(row, w - 1) > background + kInkContrast;
    for (l_int32 x = 0; x < w; ++x) {
      const int v = GET_DATA_BYTE(row, x);
      lighter += v > background + kInkContrast;
      darker += v < background - kInkContrast;
    }
  }
}

void deepenLightInk(Pix* grey) {
  const l_int32 w = pixGetWidth(grey), h = pixGetHeight(grey);
  const std::vector<int> backgrounds = rowBackgrounds(grey);
  std::vector<bool> inked(h);
  for (l_int32 y = 0; y < h; ++y) {
    const l_uint8* row = rowOf(grey, y);
    for (l_int32 x = 0; x < w && !inked[y]; ++x) {
      inked[y] = GET_DATA_BYTE(row, x) < backgrounds[y] - kInkContrast;
    }
  }
  for (l_int32 top = 0; top < h;) {
    if (!inked[top]) {
      ++top;
      continue;
    }
    l_int32 bottom = top;
    while (bottom < h && inked[bottom]) ++bottom;
    // The strip's darkest ink: the level its darkest few pixels reach.
    long long counts[256] = {};
    for (l_int32 y = top; y < bottom; ++y) {
      const l_uint8* row = rowOf(grey, y);
      for (l_int32 x = 0; x < w; ++x) ++counts[GET_DATA_BYTE(row, x)];
    }
    const long long enough =
        std::max<long long>(kInkSample, static_cast<long long>(w) * (bottom - top) / 2000);
    int darkest = 0;
    for (long long seen = 0; darkest < 255; ++darkest) {
      seen += counts[darkest];
      if (seen >= enough) break;
    }
    const int background =
        *std::min_element(backgrounds.begin() + top, backgrounds.begin() + bottom);
    // Too few marks to sample (a speck) leave the strip as it is.
    if (darkest > kBackgroundInk && darkest < background - kInkContrast &&
        background >= kCleanPage) {
      for (l_int32 y = top; y < bottom; ++y) {
        l_uint8* row = rowOf(grey, y);
        for (l_int32 x = 0; x < w; ++x) {
          const int v = GET_DATA_BYTE(row, x);
          SET_DATA_BYTE(row, x, v <= darkest ? 0 : (v - darkest) * 255 / (255 - darkest));
        }
      }
    }
    top = bottom;
  }
}

namespace {

// The median height of the marks of `grey` no taller than `tallest`.
int markHeightUpTo(Pix* grey, int tallest) {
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
    if (bh >= 4 && bh <= tallest && bw <= 4 * bh) heights.push_back(bh);
  }
  boxaDestroy(&boxes);
  if (heights.empty()) return 0;
  std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
  return heights[heights.size() / 2];
}

}  // namespace

int medianMarkHeight(Pix* grey) { return markHeightUpTo(grey, pixGetHeight(grey) / 3); }

int lineMarkHeight(Pix* grey) {
  const int tallest = pixGetHeight(grey) * 9 / 10;
  int height = markHeightUpTo(grey, tallest);
  PixPtr inverted(pixInvert(nullptr, grey));
  if (inverted) height = std::max(height, markHeightUpTo(inverted.get(), tallest));
  return height;
}

double upscaleFactor(int markHeight, int targetHeight, double maxScale, int width, int height) {
  if (markHeight <= 0 || markHeight >= targetHeight || width <= 0 || height <= 0) return 1.0;
  double scale = std::min(maxScale, static_cast<double>(targetHeight) / markHeight);
  scale = std::min(scale, std::sqrt(static_cast<double>(kMaxScaledPixels) / width / height));
  return std::max(1.0, boundedScale(width, height, scale));
}

PixPtr prepareGrey(Pix* decoded) {
  PixPtr grey = toGrey(decoded);
  if (!grey) return nullptr;
  darkenTextOnLight(grey.get());
  deepenLightInk(grey.get());
  // An even background: shadows, uneven light and tinted panels become
  // white, so one threshold fits the whole line; a clean page keeps its
  // full contrast.
  PixPtr even(pixBackgroundNorm(grey.get(), nullptr, nullptr, kBackgroundTile,
                                kBackgroundTile * 3 / 2, kBackgroundInk, kBackgroundMinCount,
                                255, 2, 1));
  if (even) grey = std::move(even);
  return grey;
}

double readingScale(Pix* grey) {
  const l_int32 w = pixGetWidth(grey), h = pixGetHeight(grey);
  return upscaleFactor(medianMarkHeight(grey), kTargetMarkHeight, kMaxUpscale, w, h);
}

PixPtr scaledForReading(PixPtr grey, double scale) {
  if (!grey || scale <= 1.0) return grey;
  return PixPtr(pixScaleGrayLI(grey.get(), static_cast<l_float32>(scale),
                               static_cast<l_float32>(scale)));
}

}  // namespace brindlow
