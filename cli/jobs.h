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

// The value of the last valid "--time-limit=SECONDS" among `args` (a
// decimal number of seconds, digits with an optional fraction, 0 for no
// limit), else `fallback`.
double timeLimitRequested(const std::vector<std::string>& args, double fallback);

// The workers to start for `request` (from jobsRequested, not -1): at most
// one per selected file, at least one.
int workerCount(int request, int cpus, size_t files);

// The CPUs this process may use: those of its affinity mask, no more than
// the cgroup's CPU quota grants (cgroupCpuLimit, read below `root`), at
// least 1.
int usableCpus(const std::string& root = "/");

}  // namespace brindlow

#endif  // BRINDLOW_CLI_JOBS_H_
