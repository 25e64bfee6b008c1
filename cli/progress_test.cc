#include "cli/progress.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace brindlow {
namespace {

TEST(ProgressText, CountRateAndTimeLeft) {
  const struct {
    size_t done, total;
    double seconds;
    const char* text;
  } cases[] = {
      {0, 500, 0.0, "0/500 images"},
      {0, 500, 3.0, "0/500 images"},
      {10, 500, 0.0, "10/500 images"},
      {1, 3, 0.5, "1/3 images, 2.0 images/s, 1s left"},
      {120, 500, 35.0, "120/500 images, 3.4 images/s, 1m 51s left"},
      {30, 60, 30.0, "30/60 images, 1.0 images/s, 30s left"},
      {10, 10000, 10.0, "10/10000 images, 1.0 images/s, 2h 46m left"},
      {7, 3607, 7.0, "7/3607 images, 1.0 images/s, 1h 00m left"},
      {500, 500, 100.0, "500/500 images, 5.0 images/s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(progressText(c.done, c.total, c.seconds), c.text)
        << c.done << "/" << c.total << " in " << c.seconds << " s";
  }
}

std::string drainPipe(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  return out;
}

// What reaches the descriptor: the first draw at start, a redraw at most
// ten times a second, the line cleared before each record when they share
// a terminal, and always erased at the end.
TEST(Progress, DrawsOnlyWhenOnAndErasesAtTheEnd) {
  const std::string erase = "\r\033[K";
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);

  Progress progress;
  startProgress(progress, fds[1], false, 3);
  for (int i = 0; i < 3; ++i) {
    beforeRecord(progress);
    recordDone(progress);
  }
  endProgress(progress);
  endProgress(progress);  // a second end writes nothing more

  startProgress(progress, fds[1], true, 2);
  for (int i = 0; i < 2; ++i) {
    beforeRecord(progress);
    recordDone(progress);
  }
  endProgress(progress);

  startProgress(progress, -1, true, 2);  // off
  beforeRecord(progress);
  recordDone(progress);
  endProgress(progress);
  startProgress(progress, fds[1], false, 0);  // nothing to count
  endProgress(progress);

  ::close(fds[1]);
  std::string out = drainPipe(fds[0]);
  ::close(fds[0]);

  // Apart: drawn at start, maybe redrawn (at most ten times a second),
  // erased at the end.
  std::string apart = out.substr(0, out.find(erase + "0/2"));
  EXPECT_EQ(apart.rfind(erase + "0/3 images", 0), 0u) << apart;
  EXPECT_EQ(apart.substr(apart.size() - erase.size()), erase);
  EXPECT_EQ(apart.find('\n'), std::string::npos);
  // Sharing the terminal: cleared before each record and redrawn after it.
  std::string shared = out.substr(apart.size());
  EXPECT_EQ(shared.rfind(erase + "0/2 images" + erase + erase + "1/2 images, ", 0), 0u)
      << shared;
  EXPECT_NE(shared.find(erase + erase + "2/2 images, "), std::string::npos) << shared;
  const std::string end = " images/s" + erase;
  EXPECT_EQ(shared.substr(shared.size() - end.size()), end) << shared;
}

}  // namespace
}  // namespace brindlow
