// brindlow-ocr: reads the text out of every ".png" and ".jpg" file of a
// folder, in name order, and writes one JSON line per image.
//
// Standard error carries the usage line and the fatal messages below,
// nothing else (but the progress line that "--progress" draws on a
// terminal): whatever the libraries print goes to /dev/null.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/folder.h"
#include "cli/jobs.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/tessdata.h"
#include "output/record.h"
#include "output/writer.h"
#include "recognition/recognize.h"

namespace brindlow {
namespace {

const char kUsage[] = "usage: brindlow-ocr <folder> [--digits]\n";

void writeMessage(int fd, const std::string& message) {
  writeAll(fd, message.data(), message.size());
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

// Sends the libraries' output on standard error to /dev/null and returns
// the real standard error, kept for our own messages.
int silenceStandardError() {
  int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved < 0 || null < 0) return STDERR_FILENO;
  ::dup2(null, STDERR_FILENO);
  ::close(null);
  return saved;
}

// One run over the selected images: what it reads and where it reports.
struct Run {
  Options options;
  Folder folder;                   // open: its entries are read through its descriptor
  std::vector<std::string> names;  // the selected images, in reading order
  int messageFd = STDERR_FILENO;
  Progress progress;
  Output output;
  int writeError = 0;  // the reason of the last failed record write
};

[[noreturn]] void failWrite(Run& run) {
  const char* reason = std::strerror(run.writeError);
  endProgress(run.progress);
  writeMessage(run.messageFd, std::string("brindlow-ocr: cannot write output: ") + reason + "\n");
  ::_exit(1);
}

[[noreturn]] void failLoad(Run& run) {
  endProgress(run.progress);
  writeMessage(run.messageFd, "brindlow-ocr: cannot load language data: " +
                                  recognizerLanguages(run.options.mode) + "\n");
  ::_exit(1);
}

bool takeRecord(Run& run, const std::string& line) {
  beforeRecord(run.progress);
  run.writeError = writeRecord(run.output, line);  // kept across the workers' shutdown
  if (run.writeError != 0) return false;
  recordDone(run.progress);
  return true;
}

std::string readRecord(Recognizer& recognizer, const Run& run, size_t index) {
  const PageResult result = recognizePage(recognizer, run.folder.fd, run.names[index]);
  return formatRecord(run.names[index], result.text, result.conf);
}

// "--jobs": each worker loads its own engine once and reads its images on
// its own thread alone; the records still come out in the order of names.
void readInParallel(Run& run, int workers) {
  const Run& shared = run;
  StartWorker start = [&shared]() -> ReadImage {
    recognizeOnCallingThreadOnly();
    auto recognizer = std::make_shared<Recognizer>();
    if (!loadRecognizer(*recognizer, tessdataDir(), shared.options.mode)) return {};
    return [recognizer, &shared](size_t index) { return readRecord(*recognizer, shared, index); };
  };
  // Four lines per worker: with as many as the workers, every slow image
  // idles the rest; at four per worker little is lost. Only the workers hold
  // images; a waiting line is a short string.
  size_t window = 4 * static_cast<size_t>(workers);
  TakeLine take = [&run](const std::string& line) { return takeRecord(run, line); };
  switch (runBatch(run.names.size(), workers, window, start, take)) {
    case BatchEnd::workerFailed:
      failLoad(run);
    case BatchEnd::takeFailed:
      failWrite(run);
    case BatchEnd::done:
      break;
  }
}

// One image at a time on this thread; "--jobs" is the way to use more cores.
void readInTurn(Run& run) {
  recognizeOnCallingThreadOnly();
  Recognizer recognizer;
  if (!run.names.empty() && !loadRecognizer(recognizer, tessdataDir(), run.options.mode)) {
    failLoad(run);
  }
  for (size_t index = 0; index < run.names.size(); ++index) {
    if (!takeRecord(run, readRecord(recognizer, run, index))) failWrite(run);
  }
}

int runMain(int argc, char** argv) {
  holdStandardDescriptors();
  std::optional<Options> options = parseOptions(std::vector<std::string>(argv, argv + argc));
  if (!options) {
    writeMessage(STDERR_FILENO, kUsage);
    return 2;
  }
  Run run;
  run.options = std::move(*options);
  run.messageFd = silenceStandardError();
  run.output = openOutput(STDOUT_FILENO);
  quietLibraries();

  run.folder = listFolder(run.options.folder);
  if (run.folder.error != 0) {
    writeMessage(run.messageFd, "brindlow-ocr: cannot read folder: " + run.options.folder + ": " +
                                    std::strerror(run.folder.error) + "\n");
    return 1;
  }
  run.names = selectImageNames(run.folder.entries);
  const bool showProgress = run.options.progress && ::isatty(run.messageFd);
  startProgress(run.progress, showProgress ? run.messageFd : -1, ::isatty(STDOUT_FILENO),
                run.names.size());

  if (run.options.jobs >= 0 && !run.names.empty()) {
    readInParallel(run, workerCount(run.options.jobs, usableCpus(), run.names.size()));
  } else {
    readInTurn(run);
  }
  endProgress(run.progress);
  return 0;
}

}  // namespace
}  // namespace brindlow

int main(int argc, char** argv) { return brindlow::runMain(argc, argv); }
