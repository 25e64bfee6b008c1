// The folder listing, over std::filesystem.
#ifndef BRINDLOW_MAIN_LISTING_H_
#define BRINDLOW_MAIN_LISTING_H_

#include <string>
#include <vector>

// Names (not paths) of the direct entries of `folder`, hidden ones included,
// without "." and "..", in the order the file system gives. Empty when the
// folder cannot be listed for any reason.
std::vector<std::string> listFolder(const std::string& folder);

#endif  // BRINDLOW_MAIN_LISTING_H_
