#include "recognition/engine.h"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <vector>

#include "recognition/layout/script.h"
#include "recognition/layout/spaces.h"

namespace brindlow {
namespace {

// Language correction, which "--digits" turns off, is the engine's
// dictionaries; they can only be chosen when the engine is loaded.
constexpr char kDictionaryVariables[][24] = {
    "load_system_dawg", "load_freq_dawg",  "load_unambig_dawg", "load_punc_dawg",
    "load_number_dawg", "load_bigram_dawg",
};

// Loads `languages` into `api`, reading one line at a time. False when the
// language data cannot be loaded.
bool loadLineReader(std::unique_ptr<tesseract::TessBaseAPI>& api, const std::string& tessdataDir,
                    const char* languages, bool dictionaries) {
  api = std::make_unique<tesseract::TessBaseAPI>();
  std::vector<std::string> names, values;
  if (!dictionaries) {
    for (const char* name : kDictionaryVariables) {
      names.push_back(name);
      values.push_back("0");
    }
  }
  if (api->Init(tessdataDir.c_str(), languages, tesseract::OEM_LSTM_ONLY, nullptr, 0, &names,
                &values, false) != 0) {
    api.reset();
    return false;
  }
  api->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  // Lines come dark on light (tesseractStrip): a second, inverted reading
  // of every doubtful line would be wasted.
  api->SetVariable("tessedit_do_invert", "0");
  return true;
}

}  // namespace

Engine::Engine() = default;

Engine::~Engine() {
  if (latin) latin->End();
  if (chinese) chinese->End();
}

std::string engineLanguages(ReadMode mode) { return mode.digits ? "eng" : "chi_sim+eng"; }

EngineVersions engineVersions() {
  EngineVersions versions;
  versions.tesseract = tesseract::TessBaseAPI::Version();
  // Leptonica names itself "leptonica-1.82.0", in memory of its own.
  if (char* leptonica = getLeptonicaVersion()) {
    versions.leptonica = leptonica;
    lept_free(leptonica);
    const std::string prefix = "leptonica-";
    if (versions.leptonica.compare(0, prefix.size(), prefix) == 0) {
      versions.leptonica.erase(0, prefix.size());
    }
  }
  return versions;
}

void quietEngine() {
  // A global setting of the engine's, reached through any instance.
  tesseract::TessBaseAPI api;
  api.SetVariable("debug_file", "/dev/null");
}

// No parallel region is active below this thread's level 0: the engine's
// parallel loops run on this thread.
void engineOnCallingThreadOnly() { omp_set_max_active_levels(0); }

bool loadEngine(Engine& engine, const std::string& tessdataDir, ReadMode mode) {
  const bool loaded =
      loadLineReader(engine.latin, tessdataDir, "eng", !mode.digits) &&
      (mode.digits || loadLineReader(engine.chinese, tessdataDir, "chi_sim", true));
  if (!loaded) {
    engine.latin.reset();
    engine.chinese.reset();
  }
  return loaded;
}

LineText readLineImage(tesseract::TessBaseAPI& api, const unsigned char* pixels, int width,
                       int height, int stride) {
  LineText line;
  api.SetImage(pixels, width, height, 1, stride);
  if (api.Recognize(nullptr) != 0) {
    api.Clear();
    return line;
  }
  std::vector<LineGlyph> glyphs;
  std::vector<float> wordConfidence;  // of each glyph's word
  if (std::unique_ptr<tesseract::ResultIterator> it{api.GetIterator()}) {
    float word = 0;
    do {
      if (it->Empty(tesseract::RIL_SYMBOL)) continue;
      if (it->IsAtBeginningOf(tesseract::RIL_WORD)) word = it->Confidence(tesseract::RIL_WORD) / 100;
      std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_SYMBOL));
      LineGlyph glyph;
      glyph.text = text ? text.get() : "";
      it->BoundingBox(tesseract::RIL_SYMBOL, &glyph.left, &glyph.top, &glyph.right, &glyph.bottom);
      // Words of Chinese stand side by side without a blank.
      glyph.spaceBefore = it->IsAtBeginningOf(tesseract::RIL_WORD) && it->BlanksBeforeWord() > 0;
      glyphs.push_back(std::move(glyph));
      wordConfidence.push_back(word);
    } while (it->Next(tesseract::RIL_SYMBOL));
  }
  std::unique_ptr<int[]> confidences(api.AllWordConfidences());
  api.Clear();
  line.text = textOfGlyphs(glyphs);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    for (char32_t c : codePoints(glyphs[i].text)) {
      if (c == U' ') continue;
      line.letterConfidences.push_back(wordConfidence[i]);
      line.letterLefts.push_back(glyphs[i].left);
      line.letterRights.push_back(glyphs[i].right);
    }
  }
  if (confidences) {
    double sum = 0;
    int count = 0;
    for (const int* c = confidences.get(); *c != -1; ++c, ++count) sum += *c;
    if (count > 0) line.confidence = static_cast<float>(sum / count / 100);
  }
  return line;
}

}  // namespace brindlow
