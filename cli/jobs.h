// "--jobs": how many images are read at once.
#ifndef BRINDLOW_CLI_JOBS_H_
#define BRINDLOW_CLI_JOBS_H_

#include <cstddef>
#include <string>

namespace brindlow {

// Largest worker count that "--jobs=N" accepts.
constexpr int kMaxJobs = 1024;

// The workers to start for `request` (Options::jobs, not -1): at most
// one per selected file, at least one.
int workerCount(int request, int cpus, size_t files);

// The CPUs this process may use: those of its affinity mask, no more than
// the cgroup's CPU quota grants (cgroupCpuLimit, read below `root`), at
// least 1.
int usableCpus(const std::string& root = "/");

}  // namespace brindlow

#endif  // BRINDLOW_CLI_JOBS_H_
