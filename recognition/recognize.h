// Page recognition: one image file in, its text in reading order and the
// mean confidence of its lines out.
#ifndef BRINDLOW_RECOGNITION_RECOGNIZE_H_
#define BRINDLOW_RECOGNITION_RECOGNIZE_H_

#include <string>
#include <vector>

#include "recognition/engine.h"
#include "recognition/layout/page.h"
#include "recognition/read_mode.h"

namespace brindlow {

// An engine loaded for one mode, which it keeps for every image it reads.
struct Recognizer {
  Engine engine;
  ReadMode mode;
};

// Silences what the decoder and the engine print. Process-wide: call once,
// before the first recogniser is loaded and before any thread is started.
void quietLibraries();

// Makes every recognition run on the calling thread, and on it alone, from
// now on: the engine's own threads cost several times the CPU time for the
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

// Loads `recognizer` for `mode` from `tessdataDir`. False when the language
// data cannot be loaded. Safe to call on several threads at once, each
// loading its own Recognizer.
bool loadRecognizer(Recognizer& recognizer, const std::string& tessdataDir, ReadMode mode);

// The text and mean confidence of the image at `path`, relative to the
// folder open at `dirFd` (AT_FDCWD: the current folder), read in the
// recogniser's mode, with its lines. An image that cannot be decoded or
// recognised, or a recogniser that is not loaded, gives text "" and
// confidence 0, and the result's `unread` says why; an image that was read
// (a blank one too) has Unread::none there.
PageResult recognizePage(Recognizer& recognizer, int dirFd, const std::string& path);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_RECOGNIZE_H_
