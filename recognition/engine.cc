#include "recognition/engine.h"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>

namespace brindlow {
namespace {

// Language correction, which "--digits" turns off, is the engine's
// dictionaries; they can only be chosen when the engine is loaded.
constexpr char kDictionaryVariables[][24] = {
    "load_system_dawg", "load_freq_dawg",  "load_unambig_dawg", "load_punc_dawg",
    "load_number_dawg", "load_bigram_dawg",
};

// Sauvola's local threshold instead of one threshold for the whole image:
// uneven light, coloured bands and JPEG noise all need it.
void useLocalThreshold(tesseract::TessBaseAPI& api) {
  api.SetVariable("thresholding_method", "2");
}

// The engine reads each line below 0.7 confidence a second time, inverted,
// in case it is light text on dark; the preparation has already turned
// every such band dark on light, and the second reading costs up to a
// quarter of the time on tables and photos.
void noInvertedRetry(tesseract::TessBaseAPI& api) {
  api.SetVariable("tessedit_do_invert", "0");
}

std::string textAt(tesseract::ResultIterator& it, tesseract::PageIteratorLevel level) {
  std::unique_ptr<char[]> text(it.GetUTF8Text(level));
  return text ? text.get() : "";
}

PixelBox boxAt(tesseract::ResultIterator& it, tesseract::PageIteratorLevel level) {
  PixelBox box;
  it.BoundingBox(level, &box.left, &box.top, &box.right, &box.bottom);
  return box;
}

// A word of at least this many glyphs, every one of them read with at
// least kSureGlyph confidence, is as sure as its least sure glyph, whatever
// the engine says of the word: outside the dictionaries, the engine's
// confidence of a long word falls to 0 ("P<GRCELLINAS<<GEORGIOS<<<<<<",
// every glyph at 0.66 or more).
constexpr size_t kLongWord = 10;
constexpr float kSureGlyph = 0.6f;

// The word's confidence mended as above, from its glyphs' confidences.
float wordConfidence(float engine, size_t glyphs, float leastGlyph) {
  if (glyphs >= kLongWord && leastGlyph >= kSureGlyph && engine < leastGlyph) return leastGlyph;
  return engine;
}

// Every line of the engine's last result with its words and their glyphs.
std::vector<TextLine> resultLines(tesseract::TessBaseAPI& api) {
  std::vector<TextLine> lines;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return lines;
  using tesseract::RIL_SYMBOL;
  using tesseract::RIL_TEXTLINE;
  using tesseract::RIL_WORD;
  float leastGlyph = 1;
  auto finishWord = [&lines, &leastGlyph] {
    if (lines.empty() || lines.back().words.empty()) return;
    Word& word = lines.back().words.back();
    word.confidence = wordConfidence(word.confidence, word.glyphs.size(), leastGlyph);
  };
  do {
    if (it->Empty(RIL_SYMBOL)) continue;
    const bool newLine = lines.empty() || it->IsAtBeginningOf(RIL_TEXTLINE);
    const bool newWord = newLine || lines.back().words.empty() || it->IsAtBeginningOf(RIL_WORD);
    if (newWord) finishWord();
    if (newLine) lines.push_back({boxAt(*it, RIL_TEXTLINE), {}});
    std::vector<Word>& words = lines.back().words;
    if (newWord) {
      words.push_back({{}, boxAt(*it, RIL_WORD), it->Confidence(RIL_WORD) / 100.0f,
                       it->BlanksBeforeWord() > 0});
      leastGlyph = 1;
    }
    words.back().glyphs.push_back({textAt(*it, RIL_SYMBOL), boxAt(*it, RIL_SYMBOL)});
    leastGlyph = std::min(leastGlyph, it->Confidence(RIL_SYMBOL) / 100.0f);
  } while (it->Next(RIL_SYMBOL));
  finishWord();
  return lines;
}

// The Chinese model alone, with dictionaries, for RegionReader. Loaded after
// the mixed models, once the engine is quiet.
bool loadChineseReader(Engine& engine, const std::string& tessdataDir) {
  engine.chinese = std::make_unique<tesseract::TessBaseAPI>();
  tesseract::TessBaseAPI& chinese = *engine.chinese;
  if (chinese.Init(tessdataDir.c_str(), "chi_sim", tesseract::OEM_LSTM_ONLY) != 0) {
    engine.chinese.reset();
    return false;
  }
  chinese.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  useLocalThreshold(chinese);
  return true;
}

}  // namespace

Engine::Engine() = default;

Engine::~Engine() {
  if (mixed) mixed->End();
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
  engine.mixed = std::make_unique<tesseract::TessBaseAPI>();
  tesseract::TessBaseAPI& api = *engine.mixed;
  std::vector<std::string> names, values;
  if (mode.digits) {
    for (const char* name : kDictionaryVariables) {
      names.push_back(name);
      values.push_back("0");
    }
  }
  if (api.Init(tessdataDir.c_str(), engineLanguages(mode).c_str(), tesseract::OEM_LSTM_ONLY,
               nullptr, 0, &names, &values, false) != 0) {
    engine.mixed.reset();
    return false;
  }
  if (!mode.digits && !loadChineseReader(engine, tessdataDir)) {
    engine.mixed.reset();
    return false;
  }
  // One block of text, read line by line; the lines are split at wide gaps
  // afterwards (splitLine), so items side by side on a row stay apart.
  api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
  useLocalThreshold(api);
  noInvertedRetry(api);
  if (engine.chinese) noInvertedRetry(*engine.chinese);
  return true;
}

std::vector<TextLine> readPage(Engine& engine, Pix* image) {
  tesseract::TessBaseAPI& api = *engine.mixed;
  api.SetImage(image);
  api.Recognize(nullptr);  // a failed run leaves no results: an empty page
  std::vector<TextLine> lines = resultLines(api);
  api.Clear();
  return lines;
}

TextRegions findTextRegions(Engine& engine, Pix* image) {
  tesseract::TessBaseAPI& api = *engine.mixed;
  TextRegions regions;
  api.SetVariable("thresholding_method", "0");
  api.SetPageSegMode(tesseract::PSM_AUTO_ONLY);
  api.SetImage(image);
  std::unique_ptr<tesseract::PageIterator> it(api.AnalyseLayout());
  if (it) {
    do {
      PixelBox box;
      if (!it->BoundingBox(tesseract::RIL_BLOCK, &box.left, &box.top, &box.right, &box.bottom)) {
        continue;
      }
      const tesseract::PolyBlockType type = it->BlockType();
      if (tesseract::PTIsTextType(type) || type == tesseract::PT_EQUATION) {
        regions.text.push_back(box);
      } else if (tesseract::PTIsImageType(type)) {
        regions.pictures.push_back(box);
      }
    } while (it->Next(tesseract::RIL_BLOCK));
  }
  api.Clear();
  // Back to how readPage reads.
  api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
  useLocalThreshold(api);
  return regions;
}

bool onlyPictures(const TextRegions& regions) {
  return regions.text.empty() && !regions.pictures.empty();
}

std::vector<TextLine> readPlainLine(Engine& engine, Pix* image) {
  tesseract::TessBaseAPI& api = *engine.mixed;
  std::vector<TextLine> lines;
  api.SetVariable("thresholding_method", "0");
  // Nothing of the image is inverted beforehand: light text on dark is
  // found by the engine's inverted retry.
  api.SetVariable("tessedit_do_invert", "1");
  api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  api.SetImage(image);
  if (api.Recognize(nullptr) == 0) lines = resultLines(api);
  api.Clear();
  // Back to how readPage reads.
  api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
  useLocalThreshold(api);
  noInvertedRetry(api);
  return lines;
}

RegionReader::RegionReader(Engine& engine, Pix* image) : chinese_(*engine.chinese), image_(image) {}

RegionReader::~RegionReader() {
  if (imageSet_) chinese_.Clear();
}

bool RegionReader::read(const PixelBox& box, RegionReading& reading) {
  if (!imageSet_) {
    chinese_.SetImage(image_);
    imageSet_ = true;
  }
  chinese_.SetRectangle(box.left, box.top, box.right - box.left, box.bottom - box.top);
  if (chinese_.Recognize(nullptr) != 0) return false;
  reading.lines = resultLines(chinese_);
  reading.confidence = chinese_.MeanTextConf() / 100.0f;
  return true;
}

}  // namespace brindlow
