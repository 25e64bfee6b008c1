/*
 * Checks the worker count against a table of requests, CPUs and files, and the CPU count by
 * narrowing this thread's own affinity mask.
 */
#include "cli/jobs.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <string>
#include <vector>

namespace brindlow {
namespace {

struct WorkersCase {
  int request;
  int cpus;
  size_t files;
  int workers;
};

TEST(WorkerCount, NeverMoreThanFilesNorFewerThanOne) {
  const WorkersCase cases[] = {
      {4, 16, 100, 4},   {4, 16, 3, 3},    {4, 16, 4, 4},    {4, 16, 0, 1},
      {0, 16, 100, 16},  {0, 16, 5, 5},    {0, 1, 100, 1},   {0, 0, 100, 1},
      {1024, 16, 2000, 1024}, {1024, 16, 7, 7}, {1, 16, 100, 1},
  };
  for (const WorkersCase& c : cases) {
    EXPECT_EQ(workerCount(c.request, c.cpus, c.files), c.workers)
        << "request " << c.request << ", cpus " << c.cpus << ", files " << c.files;
  }
}

// The count follows the affinity mask, not the machine's CPU count.
TEST(UsableCpus, FollowsTheAffinityMask) {
  cpu_set_t saved;
  ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
  // CPU 0 may lie outside the mask, so the first allowed one is searched for.
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  // EXPECT rather than ASSERT, so that a failure still reaches the restore below; the narrowed
  // mask would otherwise stay on this thread for later tests.
  EXPECT_EQ(usableCpus(), 1);
  ASSERT_EQ(::sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(usableCpus(), CPU_COUNT(&saved));
}

}  // namespace
}  // namespace brindlow
