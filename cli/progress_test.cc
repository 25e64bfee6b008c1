#include "cli/progress.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace brindlow {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(ProgressText, CountRateAndTimeLeft) {
  const struct {
    size_t done, total;
    double rate;
    const char* text;
  } cases[] = {
      {0, 500, 0.0, "0/500 images"},
      {10, 500, 0.0, "10/500 images"},
      {1, 3, 2.0, "1/3 images, 2.0 images/s, 1s left"},
      {120, 500, 120.0 / 35, "120/500 images, 3.4 images/s, 1m 51s left"},
      {30, 60, 1.0, "30/60 images, 1.0 images/s, 30s left"},
      {10, 10000, 1.0, "10/10000 images, 1.0 images/s, 2h 46m left"},
      {7, 3607, 1.0, "7/3607 images, 1.0 images/s, 1h 00m left"},
      {500, 500, 5.0, "500/500 images, 5.0 images/s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(progressText(c.done, c.total, c.rate), c.text) << c.done << "/" << c.total;
  }
}

TEST(ProgressText, SummaryAndWidth) {
  EXPECT_EQ(summaryText(500, 147.0), "500 images in 2m 27s, 3.4 images/s");
  EXPECT_EQ(summaryText(7, 2.31), "7 images in 2.3s, 3.0 images/s");
  EXPECT_EQ(summaryText(1, 0.5), "1 image in 0.5s, 2.0 images/s");
  EXPECT_EQ(summaryText(0, 0), "0 images in 0.0s");
  const std::string line = "120/500 images, 3.4 images/s, 1m 51s left";  // 41 characters
  EXPECT_EQ(fitWidth(line, 80), line);
  EXPECT_EQ(fitWidth(line, 42), line);
  EXPECT_EQ(fitWidth(line, 41), line.substr(0, 40));  // never the last column
  EXPECT_EQ(fitWidth(line, 15), "120/500 images");
  EXPECT_EQ(fitWidth(line, 1), "");
  EXPECT_EQ(fitWidth(line, 0), "");
}

// The rate, and so the time left, follows the recent pace: a run that
// slows down is not credited with its fast start for long.
TEST(Progress, RateOverTheRecentWindow) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  Progress p;
  const Clock::time_point t0 = Clock::now();
  startProgress(p, ProgressSettings{fds[1], false, false}, 1000, t0);
  EXPECT_EQ(recentRate(p, t0), 0);
  // 100 images in the first 10 s ...
  for (int i = 1; i <= 100; ++i) recordDone(p, t0 + milliseconds(100 * i));
  EXPECT_NEAR(recentRate(p, t0 + seconds(10)), 10.0, 1e-9);
  // ... then one every 2 s for 60 s: the window holds only the slow pace.
  for (int i = 1; i <= 30; ++i) recordDone(p, t0 + seconds(10 + 2 * i));
  EXPECT_NEAR(recentRate(p, t0 + seconds(70)), 0.5, 0.05);
  // Without a record, the rate falls as time goes by.
  EXPECT_LT(recentRate(p, t0 + seconds(100)), recentRate(p, t0 + seconds(70)));
  endProgress(p);
  ::close(fds[0]);
  ::close(fds[1]);
}

std::string drainPipe(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  return out;
}

// What reaches the descriptor: the first draw at start, redraws when due
// (on a record or on a tick), the line cleared before each record when they
// share a terminal, and the summary line at the end.
TEST(Progress, DrawsOnlyWhenOnAndEndsWithTheSummary) {
  const std::string erase = "\r\033[K";
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const Clock::time_point t0 = Clock::now();

  Progress progress;
  startProgress(progress, ProgressSettings{fds[1], false, false}, 3, t0);
  EXPECT_EQ(progressWaitMs(progress, t0), 250);
  EXPECT_EQ(progressWaitMs(progress, t0 + milliseconds(100)), 150);
  progressTick(progress, t0 + milliseconds(100));  // not due: nothing
  progressTick(progress, t0 + milliseconds(250));  // due: a redraw during a slow image
  EXPECT_EQ(progressWaitMs(progress, t0 + milliseconds(600)), 0);
  for (int i = 1; i <= 3; ++i) {
    beforeRecord(progress);
    recordDone(progress, t0 + seconds(i));
  }
  finishProgress(progress, t0 + seconds(3));
  finishProgress(progress, t0 + seconds(4));  // a second end writes nothing more
  EXPECT_EQ(progressWaitMs(progress, t0), -1);

  ::close(fds[1]);
  std::string out = drainPipe(fds[0]);
  EXPECT_EQ(out, erase + "0/3 images" + erase + "0/3 images" + erase +
                     "1/3 images, 1.0 images/s, 2s left" + erase +
                     "2/3 images, 1.0 images/s, 1s left" + erase + "3/3 images, 1.0 images/s" +
                     erase + "3 images in 3.0s, 1.0 images/s\n");
  ::close(fds[0]);

  // Sharing the terminal with the records: cleared before each one.
  ASSERT_EQ(::pipe(fds), 0);
  startProgress(progress, ProgressSettings{fds[1], true, false}, 2, t0);
  beforeRecord(progress);
  recordDone(progress, t0 + milliseconds(10));
  endProgress(progress);  // stopped by an error: erased, no summary
  // Off: no terminal, a dumb one, or nothing to count.
  startProgress(progress, ProgressSettings{-1, true, false}, 2, t0);
  recordDone(progress, t0);
  finishProgress(progress, t0);
  startProgress(progress, ProgressSettings{fds[1], false, true}, 2, t0);
  progressTick(progress, t0 + seconds(1));
  recordDone(progress, t0 + seconds(1));
  finishProgress(progress, t0 + seconds(1));
  startProgress(progress, ProgressSettings{fds[1], false, false}, 0, t0);
  finishProgress(progress, t0);
  ::close(fds[1]);
  out = drainPipe(fds[0]);
  ::close(fds[0]);
  EXPECT_EQ(out, erase + "0/2 images" + erase + erase + "1/2 images, 100.0 images/s, 0s left" + erase);
}

}  // namespace
}  // namespace brindlow
