// Word spaces from one reading of a line laid onto another reading of it:
// the learned recogniser reads the characters better, Tesseract places the
// spaces between words better.
#ifndef BRINDLOW_RECOGNITION_LAYOUT_SPACES_H_
#define BRINDLOW_RECOGNITION_LAYOUT_SPACES_H_

#include <string>

namespace brindlow {

// Below this share of matching characters (twice the matches over the two
// lengths) the two readings are too far apart to say where the spaces go.
constexpr double kSameLine = 0.7;

// `characters` with the spaces of `spaces` where the two readings agree on
// the characters either side of a space; a space of `characters` stays
// unless `spaces` reads the same two characters side by side without one.
// `characters` unchanged when the readings differ too much.
std::string transferSpaces(const std::string& characters, const std::string& spaces);

}  // namespace brindlow

#endif  // BRINDLOW_RECOGNITION_LAYOUT_SPACES_H_
