/*
 * Checks the CPU and memory limits against small folder trees written under /tmp, and the bound
 * and worker arithmetic against plain numbers. The file-based tests build a FakeRoot from (path,
 * contents) pairs, pass its path as the root and compare the result. Most tests are tables whose
 * loop prints the failing case's label or inputs. usableCpus, from cli/jobs.h, is checked here too
 * because it takes the same kind of root.
 */
#include "cli/resources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/jobs.h"

namespace fs = std::filesystem;

namespace brindlow {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// A root folder laid out as /proc and /sys/fs/cgroup are, from a list of
// (path, contents).
struct FakeRoot {
  explicit FakeRoot(const std::vector<std::pair<std::string, std::string>>& files) {
    char name[] = "/tmp/brindlow-root-XXXXXX";
    // mkdtemp writes the final name over the X's, so `name` has to be a writable array and not a
    // pointer to a literal.
    path = ::mkdtemp(name);
    for (const auto& [file, text] : files) {
      // An ofstream does not create missing folders, so the parents come first.
      fs::create_directories(fs::path(path + "/" + file).parent_path());
      // The temporary stream closes at the end of this statement, so the text is in the file
      // before a test reads it.
      std::ofstream(path + "/" + file) << text;
    }
  }
  // The tree goes away with the object, so a FakeRoot must outlive the calls that read it. A copy
  // would remove the same folder a second time, so keep it a plain local.
  ~FakeRoot() { fs::remove_all(path); }
  std::string path;
};

// Only the v2 line is present, so the v1 lookups find no path. The folders tried are app.scope,
// user.slice and then the mount itself.
const char kV2[] = "0::/user.slice/app.scope\n";
// There is no "0::" line, so the v2 lookup finds nothing. "cpu" has to be picked out of the joint
// "cpu,cpuacct" entry.
const char kV1[] =
    "5:memory:/docker/abc\n4:cpu,cpuacct:/docker/abc\n1:name=systemd:/docker/abc\n";

// The expected counts come from quota over period, rounded up: 250000 over 100000 is 2.5 and gives
// 3, and 200000 over 50000 gives 4. With 4 CPUs on the process's own cgroup and 1 on its parent,
// the parent decides. A v1 quota without its period file counts as no quota, as does text that is
// not a number.
TEST(CgroupCpuLimit, QuotasOfBothLayouts) {
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    // 0 stands for no quota.
    int cpus;
  } cases[] = {
      {"no cgroup file", {}, 0},
      {"v2, no quota", {{"proc/self/cgroup", kV2},
                        {"sys/fs/cgroup/user.slice/app.scope/cpu.max", "max 100000\n"}}, 0},
      {"v2, 1.5 CPUs rounds up", {{"proc/self/cgroup", kV2},
                                  {"sys/fs/cgroup/user.slice/app.scope/cpu.max", "150000 100000\n"}}, 2},
      {"v2, a parent's smaller quota counts",
       {{"proc/self/cgroup", kV2},
        {"sys/fs/cgroup/user.slice/app.scope/cpu.max", "400000 100000\n"},
        {"sys/fs/cgroup/user.slice/cpu.max", "100000 100000\n"}}, 1},
      {"v2, a quota below one CPU is one", {{"proc/self/cgroup", kV2},
                                            {"sys/fs/cgroup/user.slice/cpu.max", "20000 100000\n"}}, 1},
      {"v2 in its own namespace", {{"proc/self/cgroup", "0::/\n"},
                                   {"sys/fs/cgroup/cpu.max", "300000 100000\n"}}, 3},
      {"v2 path not mounted here: the mount's own file",
       {{"proc/self/cgroup", kV2}, {"sys/fs/cgroup/cpu.max", "200000 100000\n"}}, 2},
      {"v2 on a hybrid system", {{"proc/self/cgroup", kV2},
                                 {"sys/fs/cgroup/unified/user.slice/cpu.max", "200000 50000\n"}}, 4},
      {"v1 quota", {{"proc/self/cgroup", kV1},
                    {"sys/fs/cgroup/cpu/docker/abc/cpu.cfs_quota_us", "250000\n"},
                    {"sys/fs/cgroup/cpu/docker/abc/cpu.cfs_period_us", "100000\n"}}, 3},
      {"v1 no quota", {{"proc/self/cgroup", kV1},
                       {"sys/fs/cgroup/cpu/docker/abc/cpu.cfs_quota_us", "-1\n"},
                       {"sys/fs/cgroup/cpu/docker/abc/cpu.cfs_period_us", "100000\n"}}, 0},
      {"v1 on the joint mount", {{"proc/self/cgroup", kV1},
                                 {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "100000\n"},
                                 {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}}, 1},
      {"v1 quota without a period", {{"proc/self/cgroup", kV1},
                                     {"sys/fs/cgroup/cpu/cpu.cfs_quota_us", "100000\n"}}, 0},
      {"garbage", {{"proc/self/cgroup", kV2}, {"sys/fs/cgroup/cpu.max", "lots\n"}}, 0},
  };
  for (const auto& c : cases) {
    // Each case gets a new root that is removed at the end of the pass, so no case sees another's
    // files.
    FakeRoot root(c.files);
    EXPECT_EQ(cgroupCpuLimit(root.path), c.cpus) << c.what;
  }
}

TEST(UsableCpus, NoMoreThanTheQuota) {
  FakeRoot one(Files{{"proc/self/cgroup", "0::/\n"}, {"sys/fs/cgroup/cpu.max", "100000 100000\n"}});
  EXPECT_EQ(usableCpus(one.path), 1);
  FakeRoot many(Files{{"proc/self/cgroup", "0::/\n"}, {"sys/fs/cgroup/cpu.max", "100000000 100000\n"}});
  FakeRoot none(Files{});
  // 100000000 over 100000 is a quota of 1000 CPUs. The result is compared with that of an empty
  // root, not with a fixed number, because the count depends on the machine running the test.
  EXPECT_EQ(usableCpus(many.path), usableCpus(none.path));
}

// In the smallest-along-the-path case the process's own cgroup allows 4 GiB and its parent 2 GiB,
// so 2 GiB is expected. In the last case /docker/abc does not exist under the mount, which leaves
// the 256 MiB in the mount's own file.
TEST(CgroupMemoryLimit, LimitsOfBothLayouts) {
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    uint64_t bytes;
  } cases[] = {
      {"none", {}, 0},
      {"v2 max", {{"proc/self/cgroup", kV2}, {"sys/fs/cgroup/user.slice/memory.max", "max\n"}}, 0},
      {"v2 limit", {{"proc/self/cgroup", kV2},
                    {"sys/fs/cgroup/user.slice/app.scope/memory.max", "1073741824\n"}}, 1ull << 30},
      {"v2 smallest along the path",
       {{"proc/self/cgroup", kV2},
        {"sys/fs/cgroup/user.slice/app.scope/memory.max", "4294967296\n"},
        {"sys/fs/cgroup/user.slice/memory.max", "2147483648\n"}}, 2ull << 30},
      {"v1 limit", {{"proc/self/cgroup", kV1},
                    {"sys/fs/cgroup/memory/docker/abc/memory.limit_in_bytes", "536870912\n"}}, 512ull << 20},
      {"v1 path not mounted here", {{"proc/self/cgroup", kV1},
                                    {"sys/fs/cgroup/memory/memory.limit_in_bytes", "268435456\n"}}, 256ull << 20},
  };
  for (const auto& c : cases) {
    FakeRoot root(c.files);
    EXPECT_EQ(cgroupMemoryLimit(root.path), c.bytes) << c.what;
  }
}

TEST(MemoryAvailable, FromMeminfo) {
  FakeRoot root(Files{{"proc/meminfo", "MemTotal:       32000000 kB\nMemFree:         1000 kB\n"
                                  "MemAvailable:   21424952 kB\nBuffers: 1 kB\n"}});
  // MemTotal and MemFree come first in the fixture, so taking the wrong line would show. The
  // product is above 32 bits, hence the ull.
  EXPECT_EQ(memoryAvailable(root.path), 21424952ull * 1024);
  FakeRoot empty(Files{});
  EXPECT_EQ(memoryAvailable(empty.path), 0u);
}

// The 2 and 8 GiB limits lie on either side of 3 GiB available, so each argument wins once. 1 PiB
// for both falls back to the fixed cap.
TEST(MemoryBound, SmallestOfTheFigureTheLimitAndWhatIsAvailable) {
  const struct {
    uint64_t limit, available, bound;
  } cases[] = {
      {0, 0, kMemoryBoundBytes},
      {1ull << 30, 0, 1ull << 30},
      {0, 3ull << 30, 3ull << 30},
      {2ull << 30, 3ull << 30, 2ull << 30},
      {8ull << 30, 3ull << 30, 3ull << 30},
      {1ull << 50, 1ull << 50, kMemoryBoundBytes},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(memoryBound(c.limit, c.available), c.bound) << c.limit << " " << c.available;
  }
}

// Four and a half shares hold 4 workers. Half a share, or a bound of 0, still gives 1, so a run
// can go on. The last case derives its count from the constants and follows them when they change.
TEST(WorkersWithinMemory, FewerWorkersWhenTheyDoNotFit) {
  const struct {
    int workers;
    uint64_t bound;
    int fit;
  } cases[] = {
      {64, 4 * kWorkerMemoryBytes, 4},
      {64, 4 * kWorkerMemoryBytes + kWorkerMemoryBytes / 2, 4},
      {3, 100 * kWorkerMemoryBytes, 3},
      {8, kWorkerMemoryBytes / 2, 1},
      {1, 0, 1},
      {1024, kMemoryBoundBytes, static_cast<int>(kMemoryBoundBytes / kWorkerMemoryBytes)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(workersWithinMemory(c.workers, c.bound), c.fit) << c.workers << " " << c.bound;
  }
}

}  // namespace
}  // namespace brindlow
