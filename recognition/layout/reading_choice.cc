/*
 * Compares two readings of one piece by cancelling the words they share and averaging the
 * confidence of what is left. The whole-piece tests come first; confidenceWhereDifferent runs once
 * in each direction only when they leave the choice open.
 */
#include "recognition/layout/reading_choice.h"

#include "recognition/layout/script.h"

namespace brindlow {

float confidenceWhereDifferent(const std::vector<WordReading>& a,
                               const std::vector<WordReading>& b) {
  std::vector<bool> matched(b.size());
  double sum = 0;
  size_t length = 0;
  for (const WordReading& word : a) {
    bool found = false;
    for (size_t j = 0; j < b.size() && !found; ++j) {
      if (!matched[j] && b[j].text == word.text) matched[j] = found = true;
    }
    if (found) continue;
    const size_t n = codePointCount(word.text);
    sum += static_cast<double>(word.confidence) * n;
    length += n;
  }
  return length == 0 ? -1.0f : static_cast<float>(sum / length);
}

bool preferChineseReading(const LinePiece& first, const LinePiece& chinese) {
  if (chinese.text.empty() || !hasCjk(chinese.text)) return false;
  if (chinese.confidence > first.confidence) return true;
  if (!hasCjk(first.text)) return false;
  const float firstOwn = confidenceWhereDifferent(first.words, chinese.words);
  const float chineseOwn = confidenceWhereDifferent(chinese.words, first.words);
  // A negative firstOwn means that no word of the first reading went unmatched, so it stays even
  // if the other adds a confident word.
  return firstOwn >= 0 && chineseOwn > firstOwn;
}

}  // namespace brindlow
