// brindlow-ocr: reads the text out of every ".png" and ".jpg" file of a
// folder, in name order, and writes one JSON line per image.
//
// Standard error carries the usage line and the two fatal messages below,
// nothing else (but the progress line that "--progress" draws on a
// terminal): whatever the libraries print goes to /dev/null.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "main/batch.h"
#include "main/flags.h"
#include "main/jobs.h"
#include "main/listing.h"
#include "main/names.h"
#include "main/progress.h"
#include "main/tessdata.h"
#include "output/record.h"
#include "output/writer.h"
#include "recognition/mode.h"
#include "recognition/recognizer.h"
#include "recognition/threads.h"

namespace {

const char kUsage[] = "usage: brindlow-ocr <folder> [--digits]\n";

std::vector<std::string> args;
std::filesystem::path folder;
std::vector<std::string> names;

// Where our own messages go once standard error is silenced.
int messageFd = STDERR_FILENO;

// A message that cannot be written is dropped: there is nowhere left to say so.
void writeMessage(const std::string& message) {
  writeAll(messageFd, message.data(), message.size());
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

Progress progress;
Output output;

// The reason of the last failed record write.
int writeError = 0;

[[noreturn]] void failWrite() {
  const char* reason = std::strerror(writeError);
  endProgress(progress);
  writeMessage(std::string("brindlow-ocr: cannot write output: ") + reason + "\n");
  ::_exit(1);
}

[[noreturn]] void failLoad() {
  endProgress(progress);
  writeMessage("brindlow-ocr: cannot load language data: " + recognizerLanguages() + "\n");
  ::_exit(1);
}

bool takeRecord(const std::string& line) {
  beforeRecord(progress);
  writeError = writeRecord(output, line);  // kept across the workers' shutdown
  if (writeError != 0) return false;
  recordDone(progress);
  return true;
}

// "--jobs": each worker loads its own engine once and reads its images on
// its own thread alone; the records still come out in the order of names.
void readInParallel(int workers) {
  StartWorker start = []() -> ReadImage {
    recognizeOnCallingThreadOnly();
    auto recognizer = std::make_shared<Recognizer>();
    if (!loadRecognizer(*recognizer, tessdataDir())) return {};
    return [recognizer](size_t index) {
      const std::string& name = names[index];
      return formatRecord(name, recognizePage(*recognizer, (folder / name).string()));
    };
  };
  // Four lines per worker: with as many as the workers, every slow image
  // idles the rest, and on folders of mixed screenshots that halves the
  // rate at 8 workers; at four per worker the loss is a few per cent. Only
  // the workers hold images; a waiting line is a short string.
  size_t window = 4 * static_cast<size_t>(workers);
  switch (runBatch(names.size(), workers, window, start, takeRecord)) {
    case BatchEnd::workerFailed:
      failLoad();
    case BatchEnd::takeFailed:
      failWrite();
    case BatchEnd::done:
      break;
  }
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
  output = openOutput(STDOUT_FILENO);

  names = selectImageNames(listFolder(folder.string()));
  int jobs = jobsRequested(args);
  bool showProgress = hasArgument(args, "--progress") && ::isatty(messageFd);
  startProgress(progress, showProgress ? messageFd : -1, ::isatty(STDOUT_FILENO), names.size());

  if (jobs >= 0 && !names.empty()) {
    readInParallel(workerCount(jobs, usableCpus(), names.size()));
  } else {
    // The engine's own threads are not worth it: over 60 mixed screenshots
    // on a shared 16-CPU machine they cost 3.3 to 4 times the CPU time for
    // the same wall time at best (12.6-13.3 s against 12.3-14.3 s) and more
    // when the machine was busy (14.7-19.0 s against 13.6-14.3 s), spinning
    // while they wait. "--jobs" is the way to use more cores.
    recognizeOnCallingThreadOnly();
    Recognizer recognizer;
    if (!names.empty() && !loadRecognizer(recognizer, tessdataDir())) failLoad();
    for (const std::string& name : names) {
      PageResult result = recognizePage(recognizer, (folder / name).string());
      if (!takeRecord(formatRecord(name, result))) failWrite();
    }
  }
  endProgress(progress);
  return 0;
}
