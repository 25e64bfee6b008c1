// The Tesseract binding: loading the LSTM models for a mode, and reading one
// straightened line of text. Nothing else in the program talks to Tesseract.
#ifndef BRINDLOW_RECOGNITION_ENGINE_H_
#define BRINDLOW_RECOGNITION_ENGINE_H_

#include <memory>
#include <string>
#include <vector>

#include "recognition/read_mode.h"

namespace tesseract {
class TessBaseAPI;
}

namespace brindlow {

// The loaded models. Loading costs a good fraction of a second, so one
// engine serves a whole batch; nothing of one line carries over to the next.
struct Engine {
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // English, one line at a time; without its dictionaries with digits.
  std::unique_ptr<tesseract::TessBaseAPI> latin;
  // Chinese (its model reads Latin letters and digits too), one line at a
  // time, for the lines of Chinese pages and the word spaces of a line that
  // mixes Chinese and Latin; absent with digits. Alone it read the Chinese
  // tuning pages better than with English beside it, in two thirds of the
  // time: with both, each doubtful word is read by both models.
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

// What the engine reads in one line.
struct LineText {
  std::string text;      // the words with one space between them
  float confidence = 0;  // the mean of the words' confidences, 0 to 1; 0 for none
  // For each character of `text` but its spaces, the confidence (0 to 1) of
  // the word it was read in.
  std::vector<float> letterConfidences;
  // For each of those characters, the left and right (exclusive) edges of
  // the glyph it was read in, in the pixels of the image read.
  std::vector<int> letterLefts;
  std::vector<int> letterRights;
};

// Reads an 8-bit grey image (`stride` bytes a row) as one line of text with
// `api`, one of the engine's models. A failed run gives no text.
LineText readLineImage(tesseract::TessBaseAPI& api, const unsigned char* pixels, int width,
                       int height, int stride);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_ENGINE_H_
