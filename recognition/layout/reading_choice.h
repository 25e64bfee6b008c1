// Which of two readings of one piece of a page to keep: the mixed model's,
// or the Chinese model's reading of the same place.
#ifndef BRINDLOW_RECOGNITION_LAYOUT_READING_CHOICE_H_
#define BRINDLOW_RECOGNITION_LAYOUT_READING_CHOICE_H_

#include <vector>

#include "recognition/layout/split.h"

namespace brindlow {

// The mean confidence, weighted by length in code points, of the words of
// `a` that `b` does not read the same (each word of `b` matched at most
// once); negative when every word of `a` is in `b`.
float confidenceWhereDifferent(const std::vector<WordReading>& a,
                               const std::vector<WordReading>& b);

// True when the Chinese model's reading replaces the first one: it holds
// Chinese, and it is the more confident, either over the whole piece or,
// where the first reading holds Chinese too, over the words the two read
// differently. On a mixed line the Latin words both read alike weigh down
// the mean of the one that got the Chinese right ("Example 6. 查找一个 TLS"
// against "Example 6. S#R— TLS").
bool preferChineseReading(const LinePiece& first, const LinePiece& chinese);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_LAYOUT_READING_CHOICE_H_
