#include "cli/options.h"

#include <algorithm>

#include "cli/jobs.h"

namespace brindlow {

bool hasArgument(const std::vector<std::string>& args, const std::string& flag) {
  return std::find(args.begin(), args.end(), flag) != args.end();
}

std::optional<Options> parseOptions(const std::vector<std::string>& args) {
  if (args.size() < 2) return std::nullopt;
  Options options;
  options.folder = args[1];
  options.mode.digits = hasArgument(args, "--digits");
  options.mode.asLines = hasArgument(args, "--lines");
  options.jobs = jobsRequested(args);
  options.progress = hasArgument(args, "--progress");
  options.timeLimitSeconds = timeLimitRequested(args, kDefaultTimeLimitSeconds);
  return options;
}

}  // namespace brindlow
