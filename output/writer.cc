#include "output/writer.h"

#include <unistd.h>

#include <cerrno>

namespace brindlow {

namespace {

constexpr size_t kBufferSize = 64 * 1024;

std::string buffer;
int interactive = -1;  // unknown until the first line

bool writeAll(const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool flushOutput() {
  if (buffer.empty()) return true;
  bool ok = writeAll(buffer.data(), buffer.size());
  buffer.clear();
  return ok;
}

bool writeLine(const std::string& line) {
  if (interactive < 0) interactive = ::isatty(STDOUT_FILENO) ? 1 : 0;
  buffer += line;
  buffer += '\n';
  if (interactive || buffer.size() >= kBufferSize) return flushOutput();
  return true;
}

}  // namespace brindlow
