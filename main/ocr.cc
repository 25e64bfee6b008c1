// brindlow-ocr: reads the text out of every ".png" and ".jpg" file of a
// folder, in name order, and writes one JSON line per image.
//
// Standard error carries the usage line and the two fatal messages below,
// nothing else: whatever the libraries print goes to /dev/null.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "main/flags.h"
#include "main/listing.h"
#include "main/names.h"
#include "main/tessdata.h"
#include "output/record.h"
#include "output/writer.h"
#include "recognition/mode.h"
#include "recognition/recognizer.h"

namespace {

const char kUsage[] = "usage: brindlow-ocr <folder> [--digits]\n";

std::vector<std::string> args;
std::filesystem::path folder;
std::vector<std::string> names;

// Where our own messages go once standard error is silenced.
int messageFd = STDERR_FILENO;

void writeMessage(const std::string& message) {
  const char* data = message.data();
  size_t size = message.size();
  while (size > 0) {
    ssize_t n = ::write(messageFd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// A descriptor among 0 to 2 that is closed at start would be taken by the
// next file opened; a library could then write into it. Standard output is
// held open read-only, so that every record write fails and is reported.
void holdStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int held = ::open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

// Sends the libraries' output on standard error to /dev/null, keeping the
// real standard error for our own messages.
void silenceStandardError() {
  int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved < 0 || null < 0) return;
  ::dup2(null, STDERR_FILENO);
  ::close(null);
  messageFd = saved;
}

[[noreturn]] void failWrite() {
  writeMessage(std::string("brindlow-ocr: cannot write output: ") + std::strerror(errno) + "\n");
  ::_exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  holdStandardDescriptors();
  args.assign(argv, argv + argc);
  if (args.size() < 2) {
    writeMessage(kUsage);
    return 2;
  }
  folder = args[1];
  digits = hasArgument(args, "--digits");
  asLines = hasArgument(args, "--lines");
  silenceStandardError();

  names = selectImageNames(listFolder(folder.string()));

  Recognizer recognizer;
  if (!names.empty() && !loadRecognizer(recognizer, tessdataDir())) {
    writeMessage("brindlow-ocr: cannot load language data: " + recognizerLanguages() + "\n");
    return 1;
  }
  for (const std::string& name : names) {
    PageResult result = recognizePage(recognizer, (folder / name).string());
    if (!writeLine(formatRecord(name, result))) failWrite();
  }
  if (!flushOutput()) failWrite();
  return 0;
}
