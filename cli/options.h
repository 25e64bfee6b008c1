// The command line, read once into one value that the rest of the run is
// handed.
#ifndef BRINDLOW_CLI_OPTIONS_H_
#define BRINDLOW_CLI_OPTIONS_H_

#include <optional>
#include <string>
#include <vector>

#include "recognition/read_mode.h"

namespace brindlow {

// The worker CPU time one image may take by default: over forty times the
// slowest image of the benchmark folders under the sanitizer build on two
// CPUs (bench/image-times) and many times a 48 MP photo's, so that only
// images the engine cannot finish meet it.
constexpr double kDefaultTimeLimitSeconds = 60;

struct Options {
  std::string folder;  // the first argument, as given
  ReadMode mode;
  // From "--jobs": -1 reads one image at a time on the main thread, 0 starts
  // one worker per usable CPU, N starts N.
  int jobs = -1;
  bool progress = false;  // "--progress"
  // From "--time-limit=SECONDS": the worker CPU seconds one image may take
  // before it is given up (its record empty); 0 for no limit.
  double timeLimitSeconds = kDefaultTimeLimitSeconds;
};

// True when some entry of `args` equals `flag` exactly (case-sensitive).
bool hasArgument(const std::vector<std::string>& args, const std::string& flag);

// The options of the whole argument list (the program path at index 0), or
// nothing when there is no folder argument. The flags are looked for in
// every argument, the program path and the folder's place included; any
// other argument is ignored.
std::optional<Options> parseOptions(const std::vector<std::string>& args);

}  // namespace brindlow

#endif  // BRINDLOW_CLI_OPTIONS_H_
