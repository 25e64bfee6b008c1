#include "recognition/layout/page_text.h"

#include <string>
#include <utility>

#include "recognition/layout/reading_order.h"

namespace brindlow {

PageResult assemblePage(std::vector<TextObservation> observations, bool asLines) {
  sortReadingOrder(observations, rowBand(asLines));

  PageResult result;
  for (TextObservation& observation : observations) {
    if (!observation.topCandidate) continue;
    Candidate& candidate = *observation.topCandidate;
    if (asLines && candidate.confidence < kLineConfidenceFloor) continue;
    result.lines.push_back({std::move(candidate.string), candidate.confidence, observation.pixels});
  }

  const char* separator = asLines ? "\n" : " ";
  for (size_t i = 0; i < result.lines.size(); ++i) {
    if (i > 0) result.text += separator;
    result.text += result.lines[i].text;
  }
  if (!result.lines.empty()) {
    float sum = 0;
    for (const PageLine& line : result.lines) sum += line.conf;
    result.conf = sum / static_cast<float>(result.lines.size());
  }
  return result;
}

}  // namespace brindlow
