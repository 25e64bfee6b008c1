// The Tesseract binding: loading the LSTM models for a mode, and reading a
// prepared image (or a rectangle of it) into text lines with their words
// and glyphs. Nothing else in the program talks to Tesseract.
#ifndef BRINDLOW_RECOGNITION_ENGINE_H_
#define BRINDLOW_RECOGNITION_ENGINE_H_

#include <memory>
#include <string>
#include <vector>

#include "recognition/layout/box.h"
#include "recognition/layout/words.h"
#include "recognition/read_mode.h"

struct Pix;

namespace tesseract {
class TessBaseAPI;
}

namespace brindlow {

// The loaded models. Loading costs a good fraction of a second, so one
// engine serves a whole batch; each image gets fresh per-image state, and
// nothing of one image carries over to the next.
struct Engine {
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The models of the mode's languages, reading a page as one block.
  std::unique_ptr<tesseract::TessBaseAPI> mixed;
  // The Chinese model alone, reading one line, for the pieces the mixed
  // models read poorly; absent with digits.
  std::unique_ptr<tesseract::TessBaseAPI> chinese;
};

// The engine's language list for `mode`: "chi_sim+eng", or "eng" with
// digits.
std::string engineLanguages(ReadMode mode);

// The versions of the libraries that read the images, as they report
// themselves at run time (e.g. "5.3.0" and "1.82.0").
struct EngineVersions {
  std::string tesseract;
  std::string leptonica;
};
EngineVersions engineVersions();

// Sends what the engine prints to /dev/null. Process-wide: call once, before
// any engine is loaded and before any thread is started.
void quietEngine();

// Makes the engine's parallel loops run on the calling thread, and on it
// alone, from now on. The setting belongs to the calling thread; other
// threads keep theirs, and no environment variable is read or changed.
void engineOnCallingThreadOnly();

// Loads the models of `mode` from `tessdataDir`. False, with `engine`
// left empty, when the language data cannot be loaded. Safe to call on
// several threads at once, each loading its own Engine.
bool loadEngine(Engine& engine, const std::string& tessdataDir, ReadMode mode);

// The lines of the whole of `image` (8-bit grey, within the engine's limits)
// as the mixed models read it, the glyphs' blankBefore not yet measured.
// A failed run gives no lines.
std::vector<TextLine> readPage(Engine& engine, Pix* image);

// What Tesseract's own page layout analysis makes of a prepared image:
// where it finds text and where pictures. A photo of foliage or a textured
// frame is all picture to it, and reading one gives only invented text.
struct TextRegions {
  std::vector<PixelBox> text;      // blocks of text of any kind, tables included
  std::vector<PixelBox> pictures;  // picture blocks
};

// The layout analysis of the whole of `image` (8-bit grey, within the
// engine's limits) by the mixed models, under one global threshold as the
// plain tool has: under the local threshold that reading uses, every patch
// of texture has marks and foliage is found to be text.
TextRegions findTextRegions(Engine& engine, Pix* image);

// True when the layout found pictures and no text at all: nothing in the
// image is worth reading.
bool onlyPictures(const TextRegions& regions);

// What the Chinese model reads in one rectangle of an image.
struct RegionReading {
  std::vector<TextLine> lines;
  float confidence = 0;  // the engine's mean over the words, 0 to 1
};

// The whole of `image` (8-bit grey, within the engine's limits) read as
// one line by the mixed models, under one global threshold: the plain
// reading a one-line image's prepared reading is compared with. The
// glyphs' blankBefore are not yet measured; a failed run gives no lines.
std::vector<TextLine> readPlainLine(Engine& engine, Pix* image);

// Reads rectangles of one image with the Chinese model, one line each. The
// image is handed to the engine at the first read and let go when the
// reader ends. Needs an engine with a Chinese model.
class RegionReader {
 public:
  RegionReader(Engine& engine, Pix* image);
  ~RegionReader();
  RegionReader(const RegionReader&) = delete;
  RegionReader& operator=(const RegionReader&) = delete;

  // The reading of `box` (clipped to the image by the caller); false when
  // the engine could not run on it.
  bool read(const PixelBox& box, RegionReading& reading);

 private:
  tesseract::TessBaseAPI& chinese_;
  Pix* image_;
  bool imageSet_ = false;
};

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_ENGINE_H_
