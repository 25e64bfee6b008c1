#include "cli/jobs.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <string>
#include <vector>

namespace brindlow {
namespace {

struct JobsCase {
  std::vector<std::string> args;
  int request;
};

TEST(JobsRequested, TableOfArgumentLists) {
  const JobsCase cases[] = {
      {{"ocr", "shots"}, -1},
      {{"ocr", "shots", "--jobs=1"}, 1},
      {{"ocr", "shots", "--jobs=4"}, 4},
      {{"ocr", "shots", "--jobs=16"}, 16},
      {{"ocr", "shots", "--jobs=1024"}, 1024},
      {{"ocr", "shots", "--jobs=0004"}, 4},
      {{"ocr", "shots", "--jobs"}, 0},
      {{"ocr", "shots", "--jobs=0"}, 0},
      // Not a valid value: ignored like any unknown argument.
      {{"ocr", "shots", "--jobs="}, -1},
      {{"ocr", "shots", "--jobs=x"}, -1},
      {{"ocr", "shots", "--jobs=-3"}, -1},
      {{"ocr", "shots", "--jobs=+3"}, -1},
      {{"ocr", "shots", "--jobs=4x"}, -1},
      {{"ocr", "shots", "--jobs= 4"}, -1},
      {{"ocr", "shots", "--jobs=4 "}, -1},
      {{"ocr", "shots", "--jobs=1025"}, -1},
      {{"ocr", "shots", "--jobs=99999"}, -1},
      {{"ocr", "shots", "--jobs=99999999999999999999"}, -1},
      {{"ocr", "shots", "--jobs=4.0"}, -1},
      {{"ocr", "shots", "--JOBS=4"}, -1},
      {{"ocr", "shots", "-jobs=4"}, -1},
      {{"ocr", "shots", "--jobs4"}, -1},
      {{"ocr", "shots", "--jobsx"}, -1},
      // "--jobs 4" is "--jobs" and an ignored "4".
      {{"ocr", "shots", "--jobs", "4"}, 0},
      // The last valid one counts; invalid ones do not reset it.
      {{"ocr", "shots", "--jobs=2", "--jobs=8"}, 8},
      {{"ocr", "shots", "--jobs=8", "--jobs"}, 0},
      {{"ocr", "shots", "--jobs", "--jobs=3"}, 3},
      {{"ocr", "shots", "--jobs=3", "--jobs=x"}, 3},
      {{"ocr", "shots", "--jobs=3", "--jobs=0"}, 0},
      // Looked for in every argument, the folder's place included.
      {{"ocr", "--jobs=2"}, 2},
      {{"ocr", "--jobs=2", "shots"}, 2},
      {{"--jobs=5"}, 5},
  };
  for (const JobsCase& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += " [" + arg + "]";
    EXPECT_EQ(jobsRequested(c.args), c.request) << shown;
  }
}

TEST(TimeLimitRequested, TableOfArgumentLists) {
  const struct {
    std::vector<std::string> args;
    double limit;
  } cases[] = {
      {{"ocr", "shots"}, 300},
      {{"ocr", "shots", "--time-limit=1"}, 1},
      {{"ocr", "shots", "--time-limit=0"}, 0},
      {{"ocr", "shots", "--time-limit=2.5"}, 2.5},
      {{"ocr", "shots", "--time-limit=0.25"}, 0.25},
      {{"ocr", "shots", "--time-limit=10", "--time-limit=20"}, 20},
      {{"ocr", "shots", "--time-limit=10", "--time-limit=x"}, 10},
      {{"ocr", "shots", "--time-limit="}, 300},
      {{"ocr", "shots", "--time-limit=-1"}, 300},
      {{"ocr", "shots", "--time-limit=1."}, 300},
      {{"ocr", "shots", "--time-limit=.5"}, 300},
      {{"ocr", "shots", "--time-limit=1e3"}, 300},
      {{"ocr", "shots", "--time-limit=nan"}, 300},
      {{"ocr", "shots", "--time-limit=1234567890"}, 300},
      {{"ocr", "shots", "--time-limit"}, 300},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(timeLimitRequested(c.args, 300), c.limit) << c.args.back();
  }
}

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
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(usableCpus(), 1);
  ASSERT_EQ(::sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(usableCpus(), CPU_COUNT(&saved));
}

}  // namespace
}  // namespace brindlow
