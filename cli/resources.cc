/*
 * Reads small text files under a root prefix and turns them into a CPU count, byte limits and a
 * worker count. Both cgroup functions look up the process's cgroup path, walk its folders up to
 * the mount point and keep the smallest limit found, with 0 meaning none so far. memoryBound
 * combines two memory figures, and workersWithinMemory divides such a bound into shares. A limit
 * file that cannot be read is skipped rather than reported, and nothing is kept between calls.
 */
#include "cli/resources.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

namespace brindlow {
namespace {

bool readText(const std::string& path, std::string& text) {
  std::ifstream in(path);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

// The cgroup path of the process in the hierarchy that holds `controller`
// ("" for the v2 one), from proc/self/cgroup; false when it is not listed.
bool cgroupPath(const std::string& root, const std::string& controller, std::string& path) {
  std::string text;
  if (!readText(root + "/proc/self/cgroup", text)) return false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t first = line.find(':');
    // A missing first colon passes npos on, so the one test below covers both colons. Only two are
    // looked for, so a path that itself holds colons stays whole.
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    // An empty `controller` matches only an empty list, as in "0::/user.slice". A named one must
    // equal a whole entry: "cpu" matches "cpu,cpuacct" but not "cpuset".
    bool match = controller.empty() ? controllers.empty() : false;
    std::istringstream names(controllers);
    std::string name;
    while (!controller.empty() && std::getline(names, name, ',')) match = match || name == controller;
    if (match) {
      path = line.substr(second + 1);
      return true;
    }
  }
  return false;
}

// The folders from the process's cgroup up to the hierarchy's root, under
// the mount point `mount`. A path the mount does not show (another cgroup
// namespace) leaves only the ones that exist.
std::vector<std::string> cgroupFolders(const std::string& mount, std::string path) {
  std::vector<std::string> folders;
  // "/docker/abc" gives mount/docker/abc, then mount/docker; the slash at position 0 then leaves
  // an empty path, which ends the loop.
  while (!path.empty() && path != "/") {
    folders.push_back(mount + path);
    const size_t slash = path.rfind('/');
    path = slash == std::string::npos ? "" : path.substr(0, slash);
  }
  folders.push_back(mount);
  return folders;
}

bool parseNumber(const std::string& text, double& value) {
  std::istringstream in(text);
  in >> value;
  return static_cast<bool>(in);
}

}  // namespace

int cgroupCpuLimit(const std::string& root) {
  double best = 0;
  auto consider = [&best](double quota, double period) {
    // The -1 of v1 stops here, and so does a period of 0, which is also what a missing v2 period
    // reads as.
    if (quota <= 0 || period <= 0) return;
    const double cpus = quota / period;
    if (best == 0 || cpus < best) best = cpus;
  };
  std::string path;
  if (cgroupPath(root, "", path)) {
    for (const char* mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
      for (const std::string& folder : cgroupFolders(root + mount, path)) {
        std::string text;
        if (!readText(folder + "/cpu.max", text)) continue;
        std::istringstream in(text);
        std::string quota;
        double period = 0, value = 0;
        in >> quota >> period;
        if (quota != "max" && parseNumber(quota, value)) consider(value, period);
      }
    }
  }
  // v1 is read even when v2 gave a quota, and both feed the same minimum.
  if (cgroupPath(root, "cpu", path)) {
    for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
      for (const std::string& folder : cgroupFolders(root + mount, path)) {
        std::string quotaText, periodText;
        double quota = 0, period = 0;
        if (readText(folder + "/cpu.cfs_quota_us", quotaText) &&
            readText(folder + "/cpu.cfs_period_us", periodText) && parseNumber(quotaText, quota) &&
            parseNumber(periodText, period)) {
          consider(quota, period);
        }
      }
    }
  }
  // 150000 over 100000 is 1.5 and gives 2. The small subtraction keeps a quotient just above a
  // whole number from rounding up to the next, and a quota of 0.2 CPUs still gives 1.
  return best == 0 ? 0 : std::max(1, static_cast<int>(std::ceil(best - 1e-9)));
}

uint64_t cgroupMemoryLimit(const std::string& root) {
  uint64_t best = 0;
  auto consider = [&best](const std::string& text) {
    std::istringstream in(text);
    unsigned long long value = 0;
    // "max", text that is no number and 0 all leave `best` alone, since 0 is the mark for no
    // limit.
    if (text.compare(0, 3, "max") == 0 || !(in >> value) || value == 0) return;
    if (best == 0 || value < best) best = value;
  };
  std::string path;
  if (cgroupPath(root, "", path)) {
    for (const char* mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
      for (const std::string& folder : cgroupFolders(root + mount, path)) {
        std::string text;
        if (readText(folder + "/memory.max", text)) consider(text);
      }
    }
  }
  if (cgroupPath(root, "memory", path)) {
    for (const std::string& folder : cgroupFolders(root + "/sys/fs/cgroup/memory", path)) {
      std::string text;
      if (readText(folder + "/memory.limit_in_bytes", text)) consider(text);
    }
  }
  return best;
}

uint64_t memoryAvailable(const std::string& root) {
  std::string text;
  if (!readText(root + "/proc/meminfo", text)) return 0;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, 13, "MemAvailable:") != 0) continue;
    std::istringstream in(line.substr(13));
    unsigned long long kb = 0;
    // The file counts in units of 1024 bytes; the extraction skips the padding before the number.
    if (in >> kb) return static_cast<uint64_t>(kb) * 1024;
  }
  return 0;
}

uint64_t memoryBound(uint64_t cgroupLimit, uint64_t available) {
  uint64_t bound = kMemoryBoundBytes;
  // A 0 has to be skipped, or it would win the minimum.
  if (cgroupLimit > 0) bound = std::min(bound, cgroupLimit);
  if (available > 0) bound = std::min(bound, available);
  return bound;
}

int workersWithinMemory(int workers, uint64_t bound) {
  const uint64_t fit = bound / kWorkerMemoryBytes;
  // The minimum is taken in 64 bits and is at most `workers`, so the cast back to int cannot cut
  // it. A bound of 32 GiB holds 42 shares of 768 MiB.
  return static_cast<int>(std::max<uint64_t>(1, std::min<uint64_t>(workers, fit)));
}

}  // namespace brindlow
