#include "cli/jobs.h"

#include <sched.h>

#include <algorithm>
#include <thread>

#include "cli/resources.h"

namespace brindlow {
namespace {

const char kFlag[] = "--jobs";

// The value of "--jobs=N" for 0 <= N <= kMaxJobs, else -1. Only the digits
// 0 to 9 are taken: no sign, no spaces, no trailing text.
int jobsValue(const std::string& text) {
  if (text.empty()) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    if (value > kMaxJobs) return -1;
  }
  return value;
}

}  // namespace

int jobsRequested(const std::vector<std::string>& args) {
  const std::string prefix = std::string(kFlag) + "=";
  int request = -1;
  for (const std::string& arg : args) {
    if (arg == kFlag) {
      request = 0;
    } else if (arg.compare(0, prefix.size(), prefix) == 0) {
      int value = jobsValue(arg.substr(prefix.size()));
      if (value >= 0) request = value;
    }
  }
  return request;
}

double timeLimitRequested(const std::vector<std::string>& args, double fallback) {
  const std::string prefix = "--time-limit=";
  double limit = fallback;
  for (const std::string& arg : args) {
    if (arg.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string text = arg.substr(prefix.size());
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    auto digits = [](const std::string& s) {
      return s.find_first_not_of("0123456789") == std::string::npos;
    };
    if (whole.empty() || whole.size() > 9 || !digits(whole) || !digits(fraction) ||
        (point != std::string::npos && fraction.empty())) {
      continue;
    }
    limit = std::stod(whole + (fraction.empty() ? "" : "." + fraction));
  }
  return limit;
}

int workerCount(int request, int cpus, size_t files) {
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
  if (quota > 0) cpus = std::min(cpus, quota);
  return std::max(1, cpus);
}

}  // namespace brindlow
