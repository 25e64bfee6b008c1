#include "recognition/recognizer.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "recognition/decode.h"
#include "recognition/image_limits.h"
#include "recognition/line_split.h"
#include "recognition/mode.h"
#include "recognition/page_text.h"
#include "recognition/prepare.h"
#include "recognition/reading_choice.h"

namespace {

// Language correction, which "--digits" turns off, is the engine's
// dictionaries; they can only be chosen when the engine is loaded.
const char* const kDictionaryVariables[] = {
    "load_system_dawg", "load_freq_dawg",  "load_unambig_dawg", "load_punc_dawg",
    "load_number_dawg", "load_bigram_dawg",
};

// Sauvola's local threshold instead of one threshold for the whole image:
// uneven light, coloured bands and JPEG noise all need it.
void useLocalThreshold(tesseract::TessBaseAPI& api) {
  api.SetVariable("thresholding_method", "2");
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

// A text line as the engine found it, before it is split into pieces.
struct EngineLine {
  PixelBox box;
  std::vector<Word> words;
};

// Every line of the engine's result with its words and their glyphs.
std::vector<EngineLine> engineLines(tesseract::TessBaseAPI& api) {
  std::vector<EngineLine> lines;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return lines;
  using tesseract::RIL_SYMBOL;
  using tesseract::RIL_TEXTLINE;
  using tesseract::RIL_WORD;
  do {
    if (it->Empty(RIL_SYMBOL)) continue;
    if (lines.empty() || it->IsAtBeginningOf(RIL_TEXTLINE)) {
      lines.push_back({boxAt(*it, RIL_TEXTLINE), {}});
    }
    std::vector<Word>& words = lines.back().words;
    if (words.empty() || it->IsAtBeginningOf(RIL_WORD)) {
      words.push_back({{}, boxAt(*it, RIL_WORD), it->Confidence(RIL_WORD) / 100.0f,
                       it->BlanksBeforeWord() > 0});
    }
    words.back().glyphs.push_back({textAt(*it, RIL_SYMBOL), boxAt(*it, RIL_SYMBOL)});
  } while (it->Next(RIL_SYMBOL));
  return lines;
}

// Measures each glyph's blankBefore on the recognised image. Ink is what is
// darker than halfway from the line's darkest level to white, so that light
// grey text has ink too; a line with no dark marks is not measured.
void measureBlanks(Pix* grey, std::vector<EngineLine>& lines) {
  for (EngineLine& line : lines) {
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

// The engine's lines, each split into the pieces that read as separate lines.
std::vector<LinePiece> readPieces(tesseract::TessBaseAPI& api, Pix* grey) {
  std::vector<LinePiece> pieces;
  std::vector<EngineLine> lines = engineLines(api);
  measureBlanks(grey, lines);
  for (const EngineLine& line : lines) {
    for (LinePiece& piece : splitLine(line.words, line.box.bottom - line.box.top)) {
      pieces.push_back(std::move(piece));
    }
  }
  return pieces;
}

// The Chinese model's reading of the rectangle it was given, its words
// joined as the mixed model's are, with the engine's mean confidence.
LinePiece chineseReading(tesseract::TessBaseAPI& chinese, Pix* grey) {
  LinePiece reading;
  std::vector<EngineLine> lines = engineLines(chinese);
  measureBlanks(grey, lines);
  for (const EngineLine& line : lines) {
    LinePiece whole = joinedLine(line.words, line.box.bottom - line.box.top);
    if (whole.text.empty()) continue;
    if (!reading.text.empty()) reading.text += ' ';
    reading.text += whole.text;
    for (WordReading& word : whole.words) reading.words.push_back(std::move(word));
  }
  reading.confidence = chinese.MeanTextConf() / 100.0f;
  return reading;
}

// Below this confidence a piece read by the mixed engine is read again by
// the Chinese model alone: a short Chinese line is often won by the English
// model, as confident-looking Latin garbage. A piece that already holds
// Chinese is reread up to a higher confidence: the mixed engine misreads
// small ideographs with little doubt.
constexpr float kRereadBelow = 0.9f;
constexpr float kRereadChineseBelow = 0.95f;

// Reads the low-confidence pieces again with the Chinese model alone, one
// line each, and keeps its reading where preferChineseReading says so.
void rereadAsChinese(tesseract::TessBaseAPI& chinese, Pix* pix, std::vector<LinePiece>& pieces) {
  const int width = pixGetWidth(pix), height = pixGetHeight(pix);
  bool imageSet = false;
  for (LinePiece& piece : pieces) {
    if (piece.confidence >= (hasCjk(piece.text) ? kRereadChineseBelow : kRereadBelow)) continue;
    if (!imageSet) {
      chinese.SetImage(pix);
      imageSet = true;
    }
    const int pad = (piece.box.bottom - piece.box.top) / 4;
    const int left = std::max(0, piece.box.left - pad), top = std::max(0, piece.box.top - pad);
    const int right = std::min(width, piece.box.right + pad);
    const int bottom = std::min(height, piece.box.bottom + pad);
    if (right <= left || bottom <= top) continue;
    chinese.SetRectangle(left, top, right - left, bottom - top);
    if (chinese.Recognize(nullptr) != 0) continue;
    LinePiece reading = chineseReading(chinese, pix);
    if (preferChineseReading(piece, reading)) {
      piece.text = std::move(reading.text);
      piece.confidence = reading.confidence;
      piece.words = std::move(reading.words);
    }
  }
  if (imageSet) chinese.Clear();
}

// The Chinese model alone, for rereadAsChinese; with dictionaries. Called
// after the main engine is loaded, which silences both.
bool loadChineseReader(Recognizer& recognizer, const std::string& tessdataDir) {
  recognizer.chinese = std::make_unique<tesseract::TessBaseAPI>();
  tesseract::TessBaseAPI& chinese = *recognizer.chinese;
  if (chinese.Init(tessdataDir.c_str(), "chi_sim", tesseract::OEM_LSTM_ONLY) != 0) {
    recognizer.chinese.reset();
    return false;
  }
  chinese.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  useLocalThreshold(chinese);
  return true;
}

// The pieces as the reading order takes them, boxes normalised to the
// recognised (prepared) image: the same fractions as of the original.
std::vector<TextObservation> observationsOf(std::vector<LinePiece> pieces, int width, int height) {
  std::vector<TextObservation> observations;
  for (LinePiece& piece : pieces) {
    observations.push_back({normalisedBox(piece.box, width, height),
                            Candidate{std::move(piece.text), piece.confidence}});
  }
  return observations;
}

}  // namespace

Recognizer::Recognizer() = default;

Recognizer::~Recognizer() {
  if (api) api->End();
  if (chinese) chinese->End();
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
  if (!digits && !loadChineseReader(recognizer, tessdataDir)) {
    recognizer.api.reset();
    return false;
  }
  // One block of text, read line by line; the lines are split at wide gaps
  // afterwards (splitLine), so items side by side on a row stay apart.
  api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
  useLocalThreshold(api);
  return true;
}

PageResult recognizePage(Recognizer& recognizer, const std::string& path) {
  if (!recognizer.api) return {};
  PixPtr decoded = decodeImage(path);
  if (!decoded) return {};
  PixPtr pix = prepareImage(decoded.get());
  decoded.reset();
  if (!pix) return {};

  // Whatever was done to the image on its way, the engine aborts the whole
  // process on a size past its limits: such an image is never handed over.
  const int width = pixGetWidth(pix.get()), height = pixGetHeight(pix.get());
  if (!withinEngineLimits(width, height) || !largeEnoughToRead(width, height)) return {};

  tesseract::TessBaseAPI& api = *recognizer.api;
  api.SetImage(pix.get());
  api.Recognize(nullptr);  // a failed run leaves no results: an empty page
  std::vector<LinePiece> pieces = readPieces(api, pix.get());
  api.Clear();
  if (recognizer.chinese) rereadAsChinese(*recognizer.chinese, pix.get(), pieces);

  return assemblePage(
      observationsOf(std::move(pieces), pixGetWidth(pix.get()), pixGetHeight(pix.get())));
}
