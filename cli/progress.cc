#include "cli/progress.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

namespace brindlow {
namespace {

// Back to the start of the line, and everything to its right cleared.
const char kErase[] = "\r\033[K";

// A terminal that does not say its width.
const int kDefaultColumns = 80;

// Progress is a courtesy: a failed write is dropped, and so is one that
// would block (a terminal stopped with Ctrl-S), since a write that blocks
// while the workers run would leave the tool deaf to Ctrl-C.
void writeAll(int fd, const std::string& text) {
  const char* data = text.data();
  size_t size = text.size();
  while (size > 0) {
    pollfd room = {fd, POLLOUT, 0};
    if (::poll(&room, 1, 0) != 1) return;
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

std::string duration(double seconds) {
  long s = std::lround(std::max(seconds, 0.0));
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%ldh %02ldm", s / 3600, s / 60 % 60);
  } else if (s >= 60) {
    std::snprintf(text, sizeof text, "%ldm %02lds", s / 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lds", s);
  }
  return text;
}

std::string oneDecimal(double value) {
  char shown[32];
  // snprintf follows the locale, which is never set here: "." stays the point.
  std::snprintf(shown, sizeof shown, "%.1f", value);
  return shown;
}

// Asked at each draw, so a resized terminal is followed.
int terminalColumns(int fd) {
  struct winsize size = {};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return kDefaultColumns;
  return size.ws_col;
}

bool isOn(const Progress& progress) { return progress.settings.fd >= 0; }

void draw(Progress& progress, Clock::time_point now) {
  std::string text = progressText(progress.done, progress.total, recentRate(progress, now));
  writeAll(progress.settings.fd,
           kErase + fitWidth(text, terminalColumns(progress.settings.fd)));
  progress.shown = true;
  progress.lastDrawn = now;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

std::string progressText(size_t done, size_t total, double rate) {
  std::string text = std::to_string(done) + "/" + std::to_string(total) + " images";
  if (!(rate > 0)) return text;
  text += ", " + oneDecimal(rate) + " images/s";
  if (done < total) text += ", " + duration(static_cast<double>(total - done) / rate) + " left";
  return text;
}

std::string summaryText(size_t images, double secondsTaken) {
  std::string text = std::to_string(images) + (images == 1 ? " image" : " images") + " in " +
                     (secondsTaken < 60 ? oneDecimal(secondsTaken) + "s" : duration(secondsTaken));
  if (secondsTaken > 0) {
    text += ", " + oneDecimal(static_cast<double>(images) / secondsTaken) + " images/s";
  }
  return text;
}

std::string fitWidth(const std::string& text, int columns) {
  if (columns < 2) return "";
  return text.substr(0, static_cast<size_t>(columns - 1));
}

void startProgress(Progress& progress, const ProgressSettings& settings, size_t total,
                   Clock::time_point now) {
  progress = Progress{};
  if (settings.fd < 0 || settings.dumbTerminal || total == 0) return;
  progress.settings = settings;
  progress.total = total;
  progress.start = now;
  progress.recent.emplace_back(now, 0);
  draw(progress, now);
}

double recentRate(const Progress& progress, Clock::time_point now) {
  if (progress.recent.empty()) return 0;
  const auto& oldest = progress.recent.front();
  double span = seconds(now - oldest.first);
  if (span <= 0) return 0;
  return static_cast<double>(progress.done - oldest.second) / span;
}

void beforeRecord(Progress& progress) {
  if (!isOn(progress) || !progress.shown || !progress.settings.sharesTerminal) return;
  writeAll(progress.settings.fd, kErase);
  progress.shown = false;
}

void recordDone(Progress& progress, Clock::time_point now) {
  if (!isOn(progress)) return;
  ++progress.done;
  progress.recent.emplace_back(now, progress.done);
  // Keep one sample at or before the window's start, so the window is full.
  while (progress.recent.size() > 2 && now - progress.recent[1].first >= kProgressWindow) {
    progress.recent.pop_front();
  }
  // The first record is always drawn, so that a rate appears at once even
  // when a timer redraw came just before it.
  if (!progress.shown || progress.done == 1 || now - progress.lastDrawn >= kProgressRedraw) {
    draw(progress, now);
  }
}

void progressTick(Progress& progress, Clock::time_point now) {
  if (isOn(progress) && now - progress.lastDrawn >= kProgressRedraw) draw(progress, now);
}

int progressWaitMs(const Progress& progress, Clock::time_point now) {
  if (!isOn(progress)) return -1;
  auto due = progress.lastDrawn + kProgressRedraw - now;
  if (due <= Clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due).count());
}

void finishProgress(Progress& progress, Clock::time_point now) {
  if (!isOn(progress)) return;
  writeAll(progress.settings.fd,
           kErase + fitWidth(summaryText(progress.done, seconds(now - progress.start)),
                             terminalColumns(progress.settings.fd)) + "\n");
  progress.settings.fd = -1;
}

void endProgress(Progress& progress) {
  if (!isOn(progress)) return;
  if (progress.shown) writeAll(progress.settings.fd, kErase);
  progress.settings.fd = -1;
}

}  // namespace brindlow
