/*
 * Turns one image's observations into its page result in three passes: put them in order, move the
 * kept candidates into lines, then build the text and the mean confidence from those lines alone,
 * so both match what was kept.
 */
#include "recognition/layout/page_text.h"

#include <string>
#include <utility>

#include "recognition/layout/columns.h"
#include "recognition/layout/reading_order.h"

namespace brindlow {

PageResult assemblePage(std::vector<TextObservation> observations, bool asLines) {
  if (asLines) {
    // Columns side by side are read one after the other; within each, and
    // on a page of one, the lines go in reading order.
    std::vector<TextObservation> ordered;
    for (std::vector<TextObservation>& block : columnBlocks(std::move(observations))) {
      sortReadingOrder(block, rowBand(asLines));
      for (TextObservation& line : block) ordered.push_back(std::move(line));
    }
    observations = std::move(ordered);
  } else {
    sortReadingOrder(observations, rowBand(asLines));
  }

  PageResult result;
  for (TextObservation& observation : observations) {
    if (!observation.topCandidate) continue;
    Candidate& candidate = *observation.topCandidate;
    // Strictly below: a line at exactly 0.4f stays.
    if (asLines && candidate.confidence < kLineConfidenceFloor) continue;
    result.lines.push_back({std::move(candidate.string), candidate.confidence, observation.pixels});
  }

  const char* separator = asLines ? "\n" : " ";
  for (size_t i = 0; i < result.lines.size(); ++i) {
    if (i > 0) result.text += separator;
    result.text += result.lines[i].text;
  }
  // With no kept line the mean would divide by zero, so conf stays 0; confidences 0.5 and 1.0 give
  // 1.5 / 2 = 0.75.
  if (!result.lines.empty()) {
    float sum = 0;
    for (const PageLine& line : result.lines) sum += line.conf;
    result.conf = sum / static_cast<float>(result.lines.size());
  }
  return result;
}

}  // namespace brindlow
