#include "output/writer.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace brindlow {

int writeAll(int fd, const char* data, size_t size, size_t* written) {
  size_t done = 0;
  int error = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) {
      error = EIO;
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      error = errno;
      break;
    }
    // A reader that is slow, not gone: wait until it makes room. A reader
    // that goes away wakes the wait, and the next write reports it.
    pollfd ready = {fd, POLLOUT, 0};
    if (::poll(&ready, 1, -1) < 0 && errno != EINTR) {
      error = errno;
      break;
    }
  }
  if (written) *written = done;
  return error;
}

Output openOutput(int fd) {
  Output output;
  output.fd = fd;
  struct stat st;
  int flags = ::fcntl(fd, F_GETFL);
  if (flags == -1 || ::fstat(fd, &st) != 0) return output;
  if (!S_ISREG(st.st_mode)) {
    output.waitsFirst = !(flags & O_NONBLOCK);
    return output;
  }
  if (flags & O_APPEND) return output;
  off_t offset = ::lseek(fd, 0, SEEK_CUR);
  if (offset < 0) return output;
  output.cutsBack = true;
  output.startSize = st.st_size;
  output.recordEnd = offset;
  return output;
}

namespace {

using SteadyClock = std::chrono::steady_clock;

// The milliseconds left before `deadline` (-1 for none), at least 0.
int msLeft(bool bounded, SteadyClock::time_point deadline) {
  if (!bounded) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

enum class Wait { writable, woken, timedOut, failed };

// Waits until `fd` can take more or `watch` ends the wait.
Wait waitForRoom(int fd, const WriteWatch& watch, bool bounded, SteadyClock::time_point deadline,
                 int* error) {
  for (;;) {
    pollfd fds[2] = {{fd, POLLOUT, 0}, {watch.wakeFd, POLLIN, 0}};
    const int timeout = msLeft(bounded, deadline);
    int n = ::poll(fds, watch.wakeFd >= 0 ? 2 : 1, timeout);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = errno;
      return Wait::failed;
    }
    // Room first: a reader that keeps up is never cut off mid-record. A
    // reader that went away wakes the wait too: the write reports it.
    if (fds[0].revents != 0) return Wait::writable;
    if (watch.wakeFd >= 0 && fds[1].revents != 0) return Wait::woken;
    if (n == 0 && bounded) return Wait::timedOut;
  }
}

}  // namespace

WriteResult finishRecord(Output& output, const WriteWatch& watch) {
  const bool bounded = watch.timeoutMs >= 0;
  const SteadyClock::time_point deadline =
      SteadyClock::now() + std::chrono::milliseconds(bounded ? watch.timeoutMs : 0);
  WriteResult result;
  while (output.sent < output.record.size()) {
    if (output.waitsFirst) {
      Wait how = waitForRoom(output.fd, watch, bounded, deadline, &result.error);
      if (how == Wait::woken) return {WriteEnd::woken, 0};
      if (how == Wait::timedOut) return {WriteEnd::timedOut, 0};
      if (how == Wait::failed) break;
    }
    size_t size = output.record.size() - output.sent;
    if (output.waitsFirst) size = std::min<size_t>(size, PIPE_BUF);
    ssize_t n = ::write(output.fd, output.record.data() + output.sent, size);
    if (n > 0) {
      output.sent += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) {
      result.error = EIO;  // no byte taken of a non-empty request: not spinning
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      result.error = errno;
      break;
    }
    // A non-blocking descriptor whose reader is slow, not gone.
    Wait how = waitForRoom(output.fd, watch, bounded, deadline, &result.error);
    if (how == Wait::woken) return {WriteEnd::woken, 0};
    if (how == Wait::timedOut) return {WriteEnd::timedOut, 0};
    if (how == Wait::failed) break;
  }
  if (result.error == 0) {
    output.recordEnd += static_cast<off_t>(output.sent);
    output.record.clear();
    output.sent = 0;
    return result;
  }
  result.end = WriteEnd::failed;
  if (output.cutsBack && output.sent > 0) {
    // The bytes of this record that did land are all past recordEnd; what
    // was in the file before the run is kept.
    if (::ftruncate(output.fd, std::max(output.recordEnd, output.startSize)) == 0) {
      ::lseek(output.fd, output.recordEnd, SEEK_SET);
    }
  }
  output.record.clear();
  output.sent = 0;
  return result;
}

WriteResult writeRecord(Output& output, const std::string& line, const WriteWatch& watch) {
  output.record.clear();
  output.record.reserve(line.size() + 1);
  output.record += line;
  output.record += '\n';
  output.sent = 0;
  return finishRecord(output, watch);
}

int writeRecord(Output& output, const std::string& line) {
  return writeRecord(output, line, WriteWatch{}).error;
}

}  // namespace brindlow
