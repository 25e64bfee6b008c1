// The folder a run reads: its entries, which of them are images, and the
// order they are read in.
#ifndef BRINDLOW_CLI_FOLDER_H_
#define BRINDLOW_CLI_FOLDER_H_

#include <string>
#include <vector>

namespace brindlow {

// Names (not paths) of the direct entries of `folder`, hidden ones included,
// without "." and "..", in the order the file system gives. Empty when the
// folder cannot be listed for any reason.
std::vector<std::string> listFolder(const std::string& folder);

// True when the whole name ends in ".png" or ".jpg" (case-sensitive).
bool isImageName(const std::string& name);

// Name order: the NFC forms compared by Unicode scalar value (UTF-8 byte
// order); a name that is not valid UTF-8 takes its raw bytes as its form.
// Names whose forms are equal are ordered by their raw bytes.
bool nameOrderLess(const std::string& a, const std::string& b);

// The image names among `entries`, sorted by nameOrderLess.
std::vector<std::string> selectImageNames(const std::vector<std::string>& entries);

}  // namespace brindlow

#endif  // BRINDLOW_CLI_FOLDER_H_
