#include "recognition/recognize.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "recognition/engine.h"
#include "recognition/image/decode.h"
#include "recognition/image/ink.h"
#include "recognition/image/limits.h"
#include "recognition/image/prepare.h"
#include "recognition/image/rules.h"
#include "recognition/layout/invented.h"
#include "recognition/layout/page_text.h"
#include "recognition/layout/reading_choice.h"
#include "recognition/layout/script.h"
#include "recognition/layout/split.h"

namespace brindlow {
namespace {

// Below this confidence a piece read by the mixed models is read again by
// the Chinese model alone: a short Chinese line is often won by the English
// model, as confident-looking Latin garbage. A piece that already holds
// Chinese is reread up to a higher confidence: the mixed models misread
// small ideographs with little doubt.
constexpr float kRereadBelow = 0.9f;
constexpr float kRereadChineseBelow = 0.92f;
// A piece without Chinese of this many words, read from kSureLatinLine up,
// is English, not a Chinese line read as Latin garbage (that comes as two to
// four short words at lower confidence: "BRAT AD eS SR" at 0.34): it is not
// reread.
constexpr size_t kLatinLineWords = 5;
constexpr float kSureLatinLine = 0.6f;

// True when the piece is read again by the Chinese model.
bool worthRereading(const LinePiece& piece) {
  if (hasCjk(piece.text)) return piece.confidence < kRereadChineseBelow;
  if (piece.words.size() >= kLatinLineWords && piece.confidence >= kSureLatinLine) return false;
  return piece.confidence < kRereadBelow;
}

// An image no taller than this many median mark heights holds one line of
// text, and one no taller than kLineImageHeight pixels may: a crop of a
// word or a line, a subtitle strip.
constexpr double kOneLineMarks = 3.5;
constexpr int kLineImageHeight = 200;
// Below kSureLine mean confidence the prepared reading of a one-line image
// is compared with a plain reading of it, which is kept when it is surer
// and at least kDoubtfulLine sure itself: on a photo of coloured letters
// the preparation can lose the word ("underarouna" at 0.90) that the plain
// reading finds ("underground" at 0.99).
constexpr float kSureLine = 0.95f;
constexpr float kDoubtfulLine = 0.6f;

// True when the image of what may be one line (`plain`, as decoded, at
// most kLineImageHeight tall) holds one line, by the marks of its prepared
// image (`markHeight`) or by its own: on a dark photo the preparation
// breaks the letters into specks, and it is the plain image that shows
// their height.
bool holdsOneLine(Pix* plain, int markHeight) {
  const int height = pixGetHeight(plain);
  if (height <= kOneLineMarks * markHeight) return true;
  return height <= kOneLineMarks * lineMarkHeight(plain);
}

// The mean confidence of the pieces, weighted by their length; 0 for none.
float meanConfidence(const std::vector<LinePiece>& pieces) {
  double sum = 0;
  size_t length = 0;
  for (const LinePiece& piece : pieces) {
    sum += static_cast<double>(piece.confidence) * piece.text.size();
    length += piece.text.size();
  }
  return length == 0 ? 0.0f : static_cast<float>(sum / length);
}

// Measures each glyph's blankBefore on the recognised image. Ink is what is
// darker than halfway from the line's darkest level to white, so that light
// grey text has ink too; a line with no dark marks is not measured.
void measureBlanks(Pix* grey, std::vector<TextLine>& lines) {
  for (TextLine& line : lines) {
    const PixelBox& box = line.box;
    const int darkest = darkestLevel(grey, box);
    if (darkest > 255 - kInkContrast) continue;
    const int inkBelow = (darkest + 256) / 2;
    const Glyph* previous = nullptr;
    for (Word& word : line.words) {
      for (Glyph& glyph : word.glyphs) {
        if (previous) {
          const int from = (previous->box.left + previous->box.right) / 2;
          const int to = (glyph.box.left + glyph.box.right) / 2;
          glyph.blankBefore = widestBlankRun(grey, {from, box.top, to, box.bottom}, inkBelow);
        }
        previous = &glyph;
      }
    }
  }
}

// The engine's lines, each split into the pieces that read as separate lines.
std::vector<LinePiece> piecesOf(const std::vector<TextLine>& lines) {
  std::vector<LinePiece> pieces;
  for (const TextLine& line : lines) {
    for (LinePiece& piece : splitLine(line.words, line.box.bottom - line.box.top)) {
      pieces.push_back(std::move(piece));
    }
  }
  return pieces;
}

// A region's lines as one piece, joined as the mixed models' pieces are,
// with the engine's mean confidence.
LinePiece joinedReading(const RegionReading& region) {
  LinePiece reading;
  for (const TextLine& line : region.lines) {
    LinePiece whole = joinedLine(line.words, line.box.bottom - line.box.top);
    if (whole.text.empty()) continue;
    if (!reading.text.empty()) reading.text += ' ';
    reading.text += whole.text;
    for (WordReading& word : whole.words) reading.words.push_back(std::move(word));
  }
  reading.confidence = region.confidence;
  return reading;
}

// The piece's box with a quarter of its height around it, clipped to the
// image; empty (right <= left or bottom <= top) when nothing is left.
PixelBox paddedBox(const PixelBox& box, int width, int height) {
  const int pad = (box.bottom - box.top) / 4;
  return {std::max(0, box.left - pad), std::max(0, box.top - pad),
          std::min(width, box.right + pad), std::min(height, box.bottom + pad)};
}

// The pieces read as invented text dropped: see invented.h. `textBlocks`
// are the layout's blocks on the unscaled image, the pieces' boxes on the
// image `scale` times as large and `height` tall.
void dropInvented(std::vector<LinePiece>& pieces, const std::vector<PixelBox>& textBlocks,
                  double scale, int height) {
  dropInventedPieces(pieces, textBlocks, scale);
  dropOverlappedPieces(pieces);
  keepTheLine(pieces, height);
}

// Reads the low-confidence pieces again with the Chinese model alone, one
// line each, and keeps its reading where preferChineseReading says so.
void rereadAsChinese(Engine& engine, Pix* image, std::vector<LinePiece>& pieces) {
  const int width = pixGetWidth(image), height = pixGetHeight(image);
  RegionReader reader(engine, image);
  for (LinePiece& piece : pieces) {
    if (!worthRereading(piece)) continue;
    const PixelBox box = paddedBox(piece.box, width, height);
    // A region too small to hold text is not read: the engine's local
    // threshold fails on it, and leaks its copy of the region each time.
    if (!largeEnoughToRead(box.right - box.left, box.bottom - box.top)) continue;
    RegionReading region;
    if (!reader.read(box, region)) continue;
    measureBlanks(image, region.lines);
    LinePiece reading = joinedReading(region);
    if (preferChineseReading(piece, reading)) {
      piece.text = std::move(reading.text);
      piece.confidence = reading.confidence;
      piece.words = std::move(reading.words);
    }
  }
}

// The box turned from pixels with a top-left origin into the normalised
// lower-left convention.
Rect normalisedBox(const PixelBox& box, int width, int height) {
  Rect rect;
  rect.x = static_cast<double>(box.left) / width;
  rect.y = static_cast<double>(height - box.bottom) / height;
  rect.width = static_cast<double>(box.right - box.left) / width;
  rect.height = static_cast<double>(box.bottom - box.top) / height;
  return rect;
}

// The size of the image as stored, the one the records' boxes are in.
struct StoredSize {
  int width = 0;
  int height = 0;
};

// A box of the recognised image (`width` x `height`, the stored image
// scaled) turned back into whole pixels of the stored image: divided by the
// scale of each axis, widened to the pixels it touches, clipped to the image.
PixelBox storedBox(const PixelBox& box, int width, int height, StoredSize stored) {
  const double sx = static_cast<double>(width) / stored.width;
  const double sy = static_cast<double>(height) / stored.height;
  auto down = [](int v, double s, int most) {
    return std::clamp(static_cast<int>(std::floor(v / s)), 0, most);
  };
  auto up = [](int v, double s, int most) {
    return std::clamp(static_cast<int>(std::ceil(v / s)), 0, most);
  };
  return {down(box.left, sx, stored.width), down(box.top, sy, stored.height),
          up(box.right, sx, stored.width), up(box.bottom, sy, stored.height)};
}

// The pieces as the reading order takes them, boxes normalised to the
// recognised image (`width` x `height`): the same fractions as of the
// original; and in pixels of the stored image.
std::vector<TextObservation> observationsOf(std::vector<LinePiece> pieces, int width, int height,
                                            StoredSize stored) {
  std::vector<TextObservation> observations;
  for (LinePiece& piece : pieces) {
    observations.push_back({normalisedBox(piece.box, width, height),
                            Candidate{std::move(piece.text), piece.confidence},
                            storedBox(piece.box, width, height, stored)});
  }
  return observations;
}

}  // namespace

void quietLibraries() {
  quietDecoder();
  quietEngine();
}

void recognizeOnCallingThreadOnly() { engineOnCallingThreadOnly(); }

const std::vector<std::string>& readableSuffixes() { return decodableSuffixes(); }

std::string recognizerLanguages(ReadMode mode) { return engineLanguages(mode); }

EngineVersions recognizerVersions() { return engineVersions(); }

bool loadRecognizer(Recognizer& recognizer, const std::string& tessdataDir, ReadMode mode) {
  recognizer.mode = mode;
  return loadEngine(recognizer.engine, tessdataDir, mode);
}

PageResult recognizePage(Recognizer& recognizer, int dirFd, const std::string& path) {
  Engine& engine = recognizer.engine;
  if (!engine.mixed) return notRead(Unread::engineCrash, "no engine loaded");
  DecodeFailure failure;
  PixPtr decoded = decodeImage(dirFd, path, &failure);
  if (!decoded) return notRead(failure.why, std::move(failure.detail));
  const StoredSize stored{pixGetWidth(decoded.get()), pixGetHeight(decoded.get())};
  // The plain image of what may be one line, for the comparison below.
  PixPtr plain;
  if (pixGetHeight(decoded.get()) <= kLineImageHeight) plain = toGrey(decoded.get());
  const bool onPaper = isPaper(decoded.get());
  PixPtr grey = prepareGrey(decoded.get());
  decoded.reset();
  // Every step of the preparation only allocates.
  if (!grey) return notRead(Unread::outOfMemory);
  // Layout analysis sees the image at its own size: what it finds does not
  // depend on the marks' size, and it costs less there.
  TextRegions regions;
  if (withinEngineLimits(pixGetWidth(grey.get()), pixGetHeight(grey.get()))) {
    regions = findTextRegions(engine, grey.get());
    if (onlyPictures(regions)) return {};
  }
  // After the layout analysis: a grid is what tells it a table from a picture.
  // An image of one line has no table; there the strokes of big letters on
  // a photo would pass for rules.
  const int markHeight = medianMarkHeight(grey.get());
  if (!plain || !holdsOneLine(plain.get(), markHeight)) {
    plain.reset();
    removeRules(grey.get(), markHeight, onPaper);
  }
  const double scale = readingScale(grey.get());
  PixPtr image = scaledForReading(std::move(grey), scale);
  if (!image) return notRead(Unread::outOfMemory);

  // Whatever was done to the image on its way, the engine aborts the whole
  // process on a size past its limits: such an image is never handed over.
  // One too small to hold text is read as holding none.
  const int width = pixGetWidth(image.get()), height = pixGetHeight(image.get());
  if (!withinEngineLimits(width, height)) return notRead(Unread::tooLarge);
  if (!largeEnoughToRead(width, height)) return {};

  std::vector<TextLine> lines = readPage(engine, image.get());
  measureBlanks(image.get(), lines);
  std::vector<LinePiece> pieces = piecesOf(lines);
  if (engine.chinese) rereadAsChinese(engine, image.get(), pieces);
  dropInvented(pieces, regions.text, scale, height);
  if (plain && withinEngineLimits(pixGetWidth(plain.get()), pixGetHeight(plain.get()))) {
    const float prepared = meanConfidence(pieces);
    if (prepared < kSureLine) {
      std::vector<TextLine> plainLines = readPlainLine(engine, plain.get());
      measureBlanks(plain.get(), plainLines);
      std::vector<LinePiece> plainPieces = piecesOf(plainLines);
      dropInvented(plainPieces, {}, 1.0, pixGetHeight(plain.get()));
      // Judged as the prepared reading is, by the pieces kept: the engine's
      // own mean differs (0.90 for a plain "underground" whose one word is
      // at 0.99) and counts the words dropped above.
      const float plainConfidence = meanConfidence(plainPieces);
      if (!plainPieces.empty() && plainConfidence >= kDoubtfulLine &&
          plainConfidence > prepared) {
        return assemblePage(observationsOf(std::move(plainPieces), pixGetWidth(plain.get()),
                                           pixGetHeight(plain.get()), stored),
                            recognizer.mode.asLines);
      }
    }
  }
  return assemblePage(observationsOf(std::move(pieces), width, height, stored),
                      recognizer.mode.asLines);
}

}  // namespace brindlow
