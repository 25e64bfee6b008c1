#include "recognition/recognizer.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <mutex>
#include <vector>

#include "recognition/decode.h"
#include "recognition/image_limits.h"
#include "recognition/mode.h"
#include "recognition/page_text.h"

namespace {

// Language correction, which "--digits" turns off, is the engine's
// dictionaries; they can only be chosen when the engine is loaded.
const char* const kDictionaryVariables[] = {
    "load_system_dawg", "load_freq_dawg",  "load_unambig_dawg", "load_punc_dawg",
    "load_number_dawg", "load_bigram_dawg",
};

std::string trimLine(const char* utf8) {
  std::string s = utf8 ? utf8 : "";
  size_t begin = s.find_first_not_of(" \n");
  if (begin == std::string::npos) return "";
  size_t end = s.find_last_not_of(" \n");
  return s.substr(begin, end - begin + 1);
}

// The engine's text lines, their boxes turned from pixels with a top-left
// origin into the normalised lower-left convention.
std::vector<TextObservation> readLines(tesseract::TessBaseAPI& api, int width, int height) {
  std::vector<TextObservation> observations;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return observations;
  const auto level = tesseract::RIL_TEXTLINE;
  do {
    if (it->Empty(level)) continue;
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!it->BoundingBox(level, &left, &top, &right, &bottom)) continue;
    TextObservation observation;
    observation.boundingBox.x = static_cast<double>(left) / width;
    observation.boundingBox.y = static_cast<double>(height - bottom) / height;
    observation.boundingBox.width = static_cast<double>(right - left) / width;
    observation.boundingBox.height = static_cast<double>(bottom - top) / height;
    std::unique_ptr<char[]> text(it->GetUTF8Text(level));
    std::string line = trimLine(text.get());
    if (!line.empty()) {
      observation.topCandidate = Candidate{line, it->Confidence(level) / 100.0f};
    }
    observations.push_back(std::move(observation));
  } while (it->Next(level));
  return observations;
}

}  // namespace

Recognizer::Recognizer() = default;

Recognizer::~Recognizer() {
  if (api) api->End();
}

std::string recognizerLanguages() { return digits ? "eng" : "chi_sim+eng"; }

bool loadRecognizer(Recognizer& recognizer, const std::string& tessdataDir) {
  recognizer.api = std::make_unique<tesseract::TessBaseAPI>();
  tesseract::TessBaseAPI& api = *recognizer.api;
  // Both settings are process-wide: made once, so that engines can be
  // loaded on several threads at once.
  static std::once_flag quieted;
  std::call_once(quieted, [&api] {
    quietDecoder();
    api.SetVariable("debug_file", "/dev/null");
  });

  std::vector<std::string> names, values;
  if (digits) {
    for (const char* name : kDictionaryVariables) {
      names.push_back(name);
      values.push_back("0");
    }
  }
  if (api.Init(tessdataDir.c_str(), recognizerLanguages().c_str(), tesseract::OEM_LSTM_ONLY,
               nullptr, 0, &names, &values, false) != 0) {
    recognizer.api.reset();
    return false;
  }
  // Sparse text keeps separate items (a sidebar, a score beside a label)
  // apart instead of gluing them into one line.
  api.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
  return true;
}

PageResult recognizePage(Recognizer& recognizer, const std::string& path) {
  if (!recognizer.api) return {};
  PixPtr pix = decodeImage(path);
  if (!pix) return {};

  // Whatever was done to the image on its way, the engine aborts the whole
  // process on a size past its limits: such an image is never handed over.
  if (!withinEngineLimits(pixGetWidth(pix.get()), pixGetHeight(pix.get()))) return {};

  tesseract::TessBaseAPI& api = *recognizer.api;
  api.SetImage(pix.get());
  api.Recognize(nullptr);  // a failed run leaves no results: an empty page
  std::vector<TextObservation> observations =
      readLines(api, pixGetWidth(pix.get()), pixGetHeight(pix.get()));
  api.Clear();
  return assemblePage(std::move(observations));
}
