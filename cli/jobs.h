// "--jobs": how many images are read at once.
#ifndef BRINDLOW_CLI_JOBS_H_
#define BRINDLOW_CLI_JOBS_H_

#include <cstddef>
#include <string>
#include <vector>

namespace brindlow {

// Largest worker count that "--jobs=N" accepts.
constexpr int kMaxJobs = 1024;

// What the arguments ask for: -1 when no argument is a valid "--jobs" (one
// image at a time, on the main thread), 0 for one worker per usable CPU
// ("--jobs" or "--jobs=0"), else N from "--jobs=N" with N a decimal number
// from 1 to kMaxJobs. Every argument is looked at; the last valid one counts
// and invalid ones are ignored like any unknown argument.
int jobsRequested(const std::vector<std::string>& args);

// The workers to start for `request` (from jobsRequested, not -1): at most
// one per selected file, at least one.
int workerCount(int request, int cpus, size_t files);

// The CPUs this process may run on (its affinity mask), at least 1.
int usableCpus();

}  // namespace brindlow

#endif  // BRINDLOW_CLI_JOBS_H_
