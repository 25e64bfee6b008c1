#include "cli/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

namespace brindlow {
namespace {

// Back to the start of the line, and everything to its right cleared.
const char kErase[] = "\r\033[K";

void writeAll(int fd, const std::string& text) {
  const char* data = text.data();
  size_t size = text.size();
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // progress is a courtesy: a failed write is dropped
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

void draw(Progress& progress, std::chrono::steady_clock::time_point now) {
  double seconds = std::chrono::duration<double>(now - progress.start).count();
  writeAll(progress.fd, kErase + progressText(progress.done, progress.total, seconds));
  progress.shown = true;
  progress.lastDrawn = now;
}

}  // namespace

std::string progressText(size_t done, size_t total, double seconds) {
  std::string text = std::to_string(done) + "/" + std::to_string(total) + " images";
  if (done == 0 || seconds <= 0) return text;
  double rate = static_cast<double>(done) / seconds;
  char shown[32];
  std::snprintf(shown, sizeof shown, "%.1f", rate);
  // snprintf follows the locale, which is never set here: "." stays the point.
  text += std::string(", ") + shown + " images/s";
  if (done < total) text += ", " + duration(static_cast<double>(total - done) / rate) + " left";
  return text;
}

void startProgress(Progress& progress, int fd, bool sharesTerminal, size_t total) {
  progress = Progress{};
  if (fd < 0 || total == 0) return;
  progress.fd = fd;
  progress.sharesTerminal = sharesTerminal;
  progress.total = total;
  progress.start = std::chrono::steady_clock::now();
  draw(progress, progress.start);
}

void beforeRecord(Progress& progress) {
  if (progress.fd < 0 || !progress.shown || !progress.sharesTerminal) return;
  writeAll(progress.fd, kErase);
  progress.shown = false;
}

void recordDone(Progress& progress) {
  if (progress.fd < 0) return;
  ++progress.done;
  auto now = std::chrono::steady_clock::now();
  if (!progress.shown || now - progress.lastDrawn >= std::chrono::milliseconds(100)) {
    draw(progress, now);
  }
}

void endProgress(Progress& progress) {
  if (progress.fd < 0) return;
  if (progress.shown) writeAll(progress.fd, kErase);
  progress.fd = -1;
}

}  // namespace brindlow
