#include "output/destination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "output/record.h"

namespace brindlow {
namespace {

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

// Counts the whole records at the start of `fd` that are the run's first
// inputs. False when a whole line is not the record of the input in its
// place, or there are more of them than inputs.
bool continuesRun(int fd, size_t count, const NameAt& nameAt, RecordShape shape, size_t* done,
                  off_t* keep) {
  std::string pending;
  char buffer[65536];
  off_t consumed = 0;  // bytes before `pending`
  *done = 0;
  *keep = 0;
  for (;;) {
    ssize_t n = ::pread(fd, buffer, sizeof buffer, consumed + static_cast<off_t>(pending.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;  // what is left in `pending` is a torn line
    pending.append(buffer, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      if (*done >= count || !isRecordOf(pending.substr(start, end - start), nameAt(*done), shape)) {
        return false;
      }
      ++*done;
      *keep = consumed + static_cast<off_t>(end + 1);
    }
    consumed += static_cast<off_t>(start);
    pending.erase(0, start);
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
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return "";  // made by openDestination
    return cannotOpen(path, errno);
  }
  destination->fd = fd;
  std::string refusal = lockOrRefuse(fd, path);
  if (!refusal.empty()) return refusal;
  struct stat st;
  if (::fstat(fd, &st) != 0) return cannotOpen(path, errno);
  // Only a regular file holds earlier records; a device or a pipe is
  // written from where it is.
  if (resume && S_ISREG(st.st_mode) &&
      !continuesRun(fd, count, nameAt, shape, &destination->done, &destination->keep)) {
    return "brindlow-ocr: " + path + " does not continue this run";
  }
  return "";
}

std::string openDestination(Destination& destination, Output* output) {
  if (destination.fd < 0) {
    int fd = ::open(destination.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return cannotOpen(destination.path, errno);
    destination.fd = fd;
    std::string refusal = lockOrRefuse(fd, destination.path);
    if (!refusal.empty()) return refusal;
  }
  struct stat st;
  if (::fstat(destination.fd, &st) != 0) return cannotOpen(destination.path, errno);
  if (S_ISREG(st.st_mode)) {
    if (::ftruncate(destination.fd, destination.keep) != 0 ||
        ::lseek(destination.fd, destination.keep, SEEK_SET) < 0) {
      return "brindlow-ocr: cannot write output: " + destination.path + ": " +
             std::strerror(errno);
    }
  }
  *output = openOutput(destination.fd);
  return "";
}

}  // namespace brindlow
