// Command-line flags: looked for in every argument, the program path and
// the folder's place included.
#ifndef BRINDLOW_MAIN_FLAGS_H_
#define BRINDLOW_MAIN_FLAGS_H_

#include <string>
#include <vector>

// True when some entry of `args` equals `flag` exactly (case-sensitive).
bool hasArgument(const std::vector<std::string>& args, const std::string& flag);

#endif  // BRINDLOW_MAIN_FLAGS_H_
