#include "recognition/layout/page_text.h"

#include <string>

#include "recognition/layout/reading_order.h"

namespace brindlow {

PageResult assemblePage(std::vector<TextObservation> observations, bool asLines) {
  sortReadingOrder(observations, rowTolerance(asLines));

  std::vector<std::string> strings;
  std::vector<float> confidences;
  for (const TextObservation& observation : observations) {
    if (!observation.topCandidate) continue;
    const Candidate& candidate = *observation.topCandidate;
    if (asLines && candidate.confidence < kLineConfidenceFloor) continue;
    strings.push_back(candidate.string);
    confidences.push_back(candidate.confidence);
  }

  PageResult result;
  const char* separator = asLines ? "\n" : " ";
  for (size_t i = 0; i < strings.size(); ++i) {
    if (i > 0) result.text += separator;
    result.text += strings[i];
  }
  if (!confidences.empty()) {
    float sum = 0;
    for (float c : confidences) sum += c;
    result.conf = sum / static_cast<float>(confidences.size());
  }
  return result;
}

}  // namespace brindlow
