// Which folder entries are images, and the order they are read in.
#ifndef BRINDLOW_MAIN_NAMES_H_
#define BRINDLOW_MAIN_NAMES_H_

#include <string>
#include <vector>

// True when the whole name ends in ".png" or ".jpg" (case-sensitive).
bool isImageName(const std::string& name);

// Name order: the NFC forms compared by Unicode scalar value (UTF-8 byte
// order); a name that is not valid UTF-8 takes its raw bytes as its form.
// Names whose forms are equal are ordered by their raw bytes.
bool nameOrderLess(const std::string& a, const std::string& b);

// The image names among `entries`, sorted by nameOrderLess.
std::vector<std::string> selectImageNames(const std::vector<std::string>& entries);

#endif  // BRINDLOW_MAIN_NAMES_H_
