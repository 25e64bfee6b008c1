// What the system lets a run use: the CPUs of the cgroup's quota and the
// memory of its limit and of the machine. Everything is read below a root
// folder ("/" on a running system), so that tests can point it at fixture
// files laid out as /proc and /sys/fs/cgroup are.
#ifndef BRINDLOW_CLI_RESOURCES_H_
#define BRINDLOW_CLI_RESOURCES_H_

#include <cstdint>
#include <string>

namespace brindlow {

// The memory one worker is allowed for: its engine and one image at the
// size budget. Measured with `bench/memory --budget` (four workers, each on
// a page of text at the decoder's limits, sampled as a process tree): the
// largest worker peak (VmHWM) was 638 MB on an 8192 x 8192 RGBA PNG and
// 675 MB on a 52.9 MP progressive colour JPEG, with the engine, the
// learned models and the looks at the text's scale; this leaves an eighth
// more for pages that hold more text.
constexpr uint64_t kWorkerMemoryBytes = 768ull << 20;

// The most all workers together are allowed, whatever the machine has.
constexpr uint64_t kMemoryBoundBytes = 32ull << 30;

// The CPUs the cgroup's quota grants this process, rounded up: cgroup v2
// "cpu.max" ("QUOTA PERIOD" or "max ..."), else v1 "cpu.cfs_quota_us" over
// "cpu.cfs_period_us" (-1: none), the smallest along the path from the
// process's cgroup (from proc/self/cgroup) up to the hierarchy's root under
// sys/fs/cgroup. 0 when no quota applies.
int cgroupCpuLimit(const std::string& root);

// The cgroup's memory limit in bytes: v2 "memory.max", else v1
// "memory.limit_in_bytes", the smallest along the path as above. 0 when
// there is none.
uint64_t cgroupMemoryLimit(const std::string& root);

// MemAvailable of proc/meminfo in bytes, 0 when it cannot be read.
uint64_t memoryAvailable(const std::string& root);

// The total the workers are kept within: the smallest of kMemoryBoundBytes,
// `cgroupLimit` and `available`, a 0 standing for no limit.
uint64_t memoryBound(uint64_t cgroupLimit, uint64_t available);

// At most `workers`, and no more than kWorkerMemoryBytes each fit in
// `bound`; at least 1.
int workersWithinMemory(int workers, uint64_t bound);

}  // namespace brindlow

#endif  // BRINDLOW_CLI_RESOURCES_H_
