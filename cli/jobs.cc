/*
 * Turns a job request into a worker count and works out how many CPUs the process may use, from
 * its affinity mask and cgroup quota.
 */
#include "cli/jobs.h"

#include <sched.h>

#include <algorithm>
#include <thread>

#include "cli/resources.h"

namespace brindlow {
int workerCount(int request, int cpus, size_t files) {
  // A request of 0 means one worker per CPU. Raising cpus to 1 before the cast keeps a negative
  // count from becoming a huge size_t.
  size_t wanted = static_cast<size_t>(request > 0 ? request : std::max(cpus, 1));
  return static_cast<int>(std::max<size_t>(1, std::min(wanted, files)));
}

int usableCpus(const std::string& root) {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The fixed-size set fails past 1024 CPUs; the CPU count stands in then.
  int cpus = ::sched_getaffinity(0, sizeof set, &set) == 0
                 ? CPU_COUNT(&set)
                 : static_cast<int>(std::thread::hardware_concurrency());
  const int quota = cgroupCpuLimit(root);
  // Only a positive quota lowers the count.
  if (quota > 0) cpus = std::min(cpus, quota);
  return std::max(1, cpus);
}

}  // namespace brindlow
