// Page recognition: one image file in, its text in reading order and the
// mean confidence of its lines out.
#ifndef BRINDLOW_RECOGNITION_RECOGNIZE_H_
#define BRINDLOW_RECOGNITION_RECOGNIZE_H_

#include <string>
#include <vector>

#include "recognition/engine.h"
#include "recognition/layout/page.h"
#include "recognition/neural/models.h"
#include "recognition/read_mode.h"
#include "recognition/stage_times.h"

namespace brindlow {

// The engines loaded for one mode, which they keep for every image read:
// the learned line finder and recogniser, and Tesseract.
struct Recognizer {
  Engine engine;
  NeuralModels models;
  ReadMode mode;
  StageTimes times;
};

// Silences what the decoder and the engine print. Process-wide: call once,
// before the first recogniser is loaded and before any thread is started.
void quietLibraries();

// Makes every recognition run on the calling thread, and on it alone, from
// now on: the engines' own threads cost several times the CPU time for the
// same wall time, spinning while they wait. The setting belongs to the
// calling thread.
void recognizeOnCallingThreadOnly();

// The file name suffixes of the image formats the recogniser reads (lower
// case, without the dot): the ones "--ext" may name.
const std::vector<std::string>& readableSuffixes();

// The engine's language list for `mode`, as a message names it.
std::string recognizerLanguages(ReadMode mode);

// The versions of the engine and the image library, for "--version".
EngineVersions recognizerVersions();

// The learned models, as "--version" names them.
std::string recognizerModels();

// The first model file in `modelsDir` (with a trailing '/') that is not the
// one the tool was built with (by its SHA-256), is missing, is no regular
// file or cannot be read, as "PATH: REASON"; "" when all are the tool's own.
// Parses nothing and builds no net, so it is cheap enough for the parent to
// check once before any worker starts.
std::string unusableModelFile(const std::string& modelsDir);

// Why a recogniser could not be loaded.
enum class LoadFailure {
  none,
  languageData,  // the engine's language data
  models,        // a model file: `modelFault` says which and why
};

// Loads `recognizer` for `mode`: the language data from `tessdataDir`, the
// learned models from `modelsDir` (every file checked again for what it
// holds before OpenCV reads it). LoadFailure::none when both loaded; on a
// model's failure `modelFault` is "PATH: REASON". Safe to call on several
// threads at once, each loading its own Recognizer.
LoadFailure loadRecognizer(Recognizer& recognizer, const std::string& tessdataDir,
                           const std::string& modelsDir, ReadMode mode, std::string* modelFault = nullptr);

// The text and mean confidence of the image at `path`, relative to the
// folder open at `dirFd` (AT_FDCWD: the current folder), read in the
// recogniser's mode, with its lines. An image that cannot be decoded or
// recognised, or a recogniser that is not loaded, gives text "" and
// confidence 0, and the result's `unread` says why; an image that was read
// (a blank one too) has Unread::none there.
PageResult recognizePage(Recognizer& recognizer, int dirFd, const std::string& path);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_RECOGNIZE_H_
