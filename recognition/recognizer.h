// Page recognition over Tesseract's LSTM engine.
#ifndef BRINDLOW_RECOGNITION_RECOGNIZER_H_
#define BRINDLOW_RECOGNITION_RECOGNIZER_H_

#include <memory>
#include <string>

#include "recognition/page.h"

namespace tesseract {
class TessBaseAPI;
}

// A loaded engine. Loading costs a good fraction of a second, so one engine
// serves a whole batch; each image gets fresh per-image state, and nothing
// of one image carries over to the next.
struct Recognizer {
  Recognizer();
  ~Recognizer();
  Recognizer(const Recognizer&) = delete;
  Recognizer& operator=(const Recognizer&) = delete;

  std::unique_ptr<tesseract::TessBaseAPI> api;
};

// The engine's language list for the current mode: "chi_sim+eng", or "eng"
// with digits. Reads digits.
std::string recognizerLanguages();

// Loads the engine from `tessdataDir` for the current mode, silenced.
// False when the language data cannot be loaded. Reads digits. Safe to
// call on several threads at once, each loading its own Recognizer.
bool loadRecognizer(Recognizer& recognizer, const std::string& tessdataDir);

// The text and mean confidence of the image at `path`. Never fails: an
// image that cannot be decoded or recognised gives text "" and confidence 0.
// Reads digits and asLines.
PageResult recognizePage(Recognizer& recognizer, const std::string& path);

#endif  // BRINDLOW_RECOGNITION_RECOGNIZER_H_
