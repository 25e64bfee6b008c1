// "--progress": one self-updating line on a terminal, cut to the
// terminal's width, redrawn on a timer, and one summary line at the end.
//
// The caller drives the clock: every function takes `now`, and a loop that
// waits (poll) should wake after progressWaitMs and call progressTick, so
// the line moves while a slow image is read.
#ifndef BRINDLOW_CLI_PROGRESS_H_
#define BRINDLOW_CLI_PROGRESS_H_

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <utility>

namespace brindlow {

using Clock = std::chrono::steady_clock;

// The line's text after `done` of `total` images at `rate` images per
// second, e.g. "120/500 images, 3.4 images/s, 1m 51s left"; rate and time
// left appear once the rate is above 0.
std::string progressText(size_t done, size_t total, double rate);

// The closing line, e.g. "500 images in 2m 27s, 3.4 images/s".
std::string summaryText(size_t images, double seconds);

// `text` cut to fit a terminal `columns` wide without wrapping: at most
// columns - 1 characters, since writing the last column moves some
// terminals to the next line. Nothing fits in fewer than 2 columns.
std::string fitWidth(const std::string& text, int columns);

// How the line is shown.
struct ProgressSettings {
  int fd = -1;                  // the terminal; -1: nothing is shown
  bool sharesTerminal = false;  // records go to the same terminal
  bool dumbTerminal = false;    // TERM=dumb: it cannot erase a line
};

struct Progress {
  ProgressSettings settings;
  size_t total = 0;
  size_t done = 0;
  bool shown = false;
  Clock::time_point start;
  Clock::time_point lastDrawn;
  // (time, images done) at each record within the recent window, the
  // oldest first: the rate is taken over the window.
  std::deque<std::pair<Clock::time_point, size_t>> recent;
};

// Redraws at most this often, and at least this often while running.
constexpr std::chrono::milliseconds kProgressRedraw{250};
// The span over which the rate, and so the time left, is measured.
constexpr std::chrono::seconds kProgressWindow{30};

// Shows progress for `total` images; stays off when the settings' fd is
// -1, the terminal is dumb or there is nothing to read.
void startProgress(Progress& progress, const ProgressSettings& settings, size_t total,
                   Clock::time_point now);

// Images per second over the recent window (since the start, while it is
// shorter than the window), as of `now`.
double recentRate(const Progress& progress, Clock::time_point now);

// Call before each record is written.
void beforeRecord(Progress& progress);

// Counts one more record written, and redraws when the line was cleared or
// is due.
void recordDone(Progress& progress, Clock::time_point now);

// Redraws when due (kProgressRedraw since the last draw).
void progressTick(Progress& progress, Clock::time_point now);

// Milliseconds from `now` until the next redraw is due, as a poll timeout:
// -1 when nothing is shown.
int progressWaitMs(const Progress& progress, Clock::time_point now);

// The run is done: the line is replaced by the summary line.
void finishProgress(Progress& progress, Clock::time_point now);

// The run stops on an error: the line is erased, without a summary.
void endProgress(Progress& progress);

}  // namespace brindlow

#endif  // BRINDLOW_CLI_PROGRESS_H_
