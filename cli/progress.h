// "--progress": one self-updating line on a terminal, erased at the end.
#ifndef BRINDLOW_CLI_PROGRESS_H_
#define BRINDLOW_CLI_PROGRESS_H_

#include <chrono>
#include <cstddef>
#include <string>

namespace brindlow {

// The line's text after `done` of `total` images in `seconds`, e.g.
// "120/500 images, 3.4 images/s, 1m 52s left"; rate and time left appear
// once an image is done.
std::string progressText(size_t done, size_t total, double seconds);

struct Progress {
  int fd = -1;  // -1: nothing is shown
  bool sharesTerminal = false;  // records go to the same terminal
  size_t total = 0;
  size_t done = 0;
  bool shown = false;
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point lastDrawn;
};

// Shows progress on `fd` for `total` images; stays off when `fd` is -1.
// `sharesTerminal` says the records are written to the same terminal, so
// the line is cleared before each one.
void startProgress(Progress& progress, int fd, bool sharesTerminal, size_t total);

// Call before each record is written.
void beforeRecord(Progress& progress);

// Counts one more record written and redraws, at most ten times a second.
void recordDone(Progress& progress);

// Erases the line.
void endProgress(Progress& progress);

}  // namespace brindlow

#endif  // BRINDLOW_CLI_PROGRESS_H_
