#include "output/writer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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
  if (flags == -1 || (flags & O_APPEND) || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return output;
  }
  off_t offset = ::lseek(fd, 0, SEEK_CUR);
  if (offset < 0) return output;
  output.cutsBack = true;
  output.startSize = st.st_size;
  output.recordEnd = offset;
  return output;
}

int writeRecord(Output& output, const std::string& line) {
  std::string record;
  record.reserve(line.size() + 1);
  record += line;
  record += '\n';
  size_t written = 0;
  int error = writeAll(output.fd, record.data(), record.size(), &written);
  if (error == 0) {
    output.recordEnd += static_cast<off_t>(written);
    return 0;
  }
  if (output.cutsBack && written > 0) {
    // The bytes of this record that did land are all past recordEnd; what
    // was in the file before the run is kept.
    if (::ftruncate(output.fd, std::max(output.recordEnd, output.startSize)) == 0) {
      ::lseek(output.fd, output.recordEnd, SEEK_SET);
    }
  }
  return error;
}

}  // namespace brindlow
