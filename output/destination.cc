#include "output/destination.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "output/record.h"

namespace brindlow {
namespace {

// How often a FIFO that has no reader yet is looked at again.
constexpr int kReaderLookMs = 100;

std::string cannotOpen(const std::string& path, int error) {
  return "brindlow-ocr: cannot open output: " + path + ": " + std::strerror(error);
}

// Takes the write lock on the whole of `fd` without waiting. An open-file
// lock belongs to this open file, not to the process: it holds across
// threads and forks, and goes when the last descriptor of it is closed.
bool lockWhole(int fd) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

std::string lockOrRefuse(int fd, const std::string& path) {
  if (lockWhole(fd)) return "";
  if (errno == EAGAIN || errno == EACCES) {
    return "brindlow-ocr: " + path + " is in use by another run";
  }
  return "brindlow-ocr: cannot lock output: " + path + ": " + std::strerror(errno);
}

// Longest line taken for a record: far beyond the text of any image within
// the pixel budget. A longer line is not held in memory; it is looked
// through for its end, and is either the torn last line or not a record.
constexpr size_t kMaxRecordLine = 64u << 20;

// Counts the whole records at the start of `fd` that are the run's first
// inputs. False when a whole line is not the record of the input in its
// place, or there are more of them than inputs. Every byte is looked at
// once, whatever the length of a line.
bool continuesRun(int fd, size_t count, const NameAt& nameAt, RecordShape shape, size_t* done,
                  off_t* keep) {
  std::string line;        // the bytes of the current line so far
  bool overlong = false;   // the current line passed kMaxRecordLine
  char buffer[65536];
  off_t at = 0;  // bytes read
  *done = 0;
  *keep = 0;
  for (;;) {
    ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;  // what is left in `line` is a torn line
    const char* start = buffer;
    const char* end = buffer + n;
    while (start < end) {
      const char* feed = static_cast<const char*>(std::memchr(start, '\n', static_cast<size_t>(end - start)));
      const char* stop = feed ? feed : end;
      if (!overlong) {
        line.append(start, stop);
        if (line.size() > kMaxRecordLine) {
          overlong = true;
          std::string().swap(line);
        }
      }
      if (!feed) break;
      if (overlong || *done >= count || !isRecordOf(line, nameAt(*done), shape)) return false;
      ++*done;
      *keep = at + (feed + 1 - buffer);
      line.clear();
      start = feed + 1;
    }
    at += n;
  }
}

// A "lines" member as formatRecord writes it.
bool isLineList(const nlohmann::json& lines) {
  if (!lines.is_array()) return false;
  for (const nlohmann::json& line : lines) {
    if (!line.is_object() || line.size() != 3 || !line.contains("text") ||
        !line["text"].is_string() || !line.contains("conf") || !line["conf"].is_number() ||
        !line.contains("box") || !line["box"].is_array() || line["box"].size() != 4) {
      return false;
    }
    for (const nlohmann::json& side : line["box"]) {
      if (!side.is_number_integer()) return false;
    }
  }
  return true;
}

// FILE is a pipe, a device or a socket: it has no records to keep, and it
// is opened only when the records are about to be written.
std::string notRegular(const Destination& destination) {
  if (!destination.resume) return "";
  return "brindlow-ocr: --resume: " + destination.path + " is not a regular file";
}

}  // namespace

bool isRecordOf(const std::string& line, const std::string& name, RecordShape shape) {
  const std::string head = "{\"file\":" + escape(name) + ",\"text\":";
  if (line.compare(0, head.size(), head) != 0) return false;
  nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
  if (record.is_discarded() || !record.is_object()) return false;
  size_t members = 3;
  if (shape.lines) {
    if (!record.contains("lines") || !isLineList(record["lines"])) return false;
    ++members;
  }
  if (shape.error && record.contains("error")) {
    if (!record["error"].is_string()) return false;
    ++members;
  }
  return record.size() == members && record.contains("text") && record["text"].is_string() &&
         record.contains("conf") && record["conf"].is_number();
}

std::string prepareDestination(Destination* destination, const std::string& path, bool resume,
                               size_t count, const NameAt& nameAt, RecordShape shape) {
  *destination = Destination{};
  destination->path = path;
  destination->resume = resume;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return "";  // made by openDestination
    return cannotOpen(path, errno);
  }
  if (S_ISDIR(st.st_mode)) return cannotOpen(path, EISDIR);
  if (!S_ISREG(st.st_mode)) return notRegular(*destination);
  // Not blocking: should FILE have turned into a FIFO since, the open does
  // not wait for a reader (nor make this run one).
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return cannotOpen(path, errno);
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return cannotOpen(path, error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return notRegular(*destination);
  }
  destination->fd = fd;
  std::string refusal = lockOrRefuse(fd, path);
  if (!refusal.empty()) return refusal;
  if (resume && !continuesRun(fd, count, nameAt, shape, &destination->done, &destination->keep)) {
    return "brindlow-ocr: " + path + " does not continue this run";
  }
  return "";
}

std::string openDestination(Destination& destination, Output* output, int wakeFd, bool* woken) {
  if (woken) *woken = false;
  const std::string& path = destination.path;
  while (destination.fd < 0) {
    // Write-only, never read-write: a run that held a reading end of a
    // pipe would be its own reader.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd >= 0) {
      destination.fd = fd;
      break;
    }
    const int error = errno;
    if (error == EINTR) continue;
    struct stat st;
    if (error != ENXIO || ::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
      return cannotOpen(path, error);
    }
    // A FIFO with no reader yet: the run waits for one, as a shell's
    // redirection would, and `wakeFd` (a signal) ends the wait.
    pollfd wake = {wakeFd, POLLIN, 0};
    if (::poll(&wake, wakeFd >= 0 ? 1 : 0, kReaderLookMs) > 0) {
      if (woken) *woken = true;
      return "";
    }
  }
  struct stat st;
  if (::fstat(destination.fd, &st) != 0) return cannotOpen(path, errno);
  if (S_ISREG(st.st_mode)) {
    std::string refusal = lockOrRefuse(destination.fd, path);
    if (!refusal.empty()) return refusal;
    if (::ftruncate(destination.fd, destination.keep) != 0 ||
        ::lseek(destination.fd, destination.keep, SEEK_SET) < 0) {
      return "brindlow-ocr: cannot write output: " + path + ": " + std::strerror(errno);
    }
  }
  // Else a pipe or a device of this run's own opening: it stays
  // non-blocking, and a slow reader is waited for with poll().
  *output = openOutput(destination.fd);
  return "";
}

}  // namespace brindlow
