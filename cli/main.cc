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
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/folder.h"
#include "cli/jobs.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/resources.h"
#include "cli/tessdata.h"
#include "cli/workers.h"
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
  std::vector<ImageInput> images;  // the selected images, in reading order
  int messageFd = STDERR_FILENO;
  Progress progress;
  Output output;
  int writeError = 0;  // the reason of the last failed record write
};

std::vector<ImageInput> imagesOf(const std::string& folder, const std::vector<std::string>& names) {
  std::vector<ImageInput> images;
  for (const std::string& name : names) {
    images.push_back({AT_FDCWD, (std::filesystem::path(folder) / name).string(), name});
  }
  return images;
}

[[noreturn]] void fail(Run& run, const std::string& message) {
  endProgress(run.progress);
  writeMessage(run.messageFd, "brindlow-ocr: " + message + "\n");
  ::_exit(1);
}

[[noreturn]] void failWrite(Run& run) {
  fail(run, std::string("cannot write output: ") + std::strerror(run.writeError));
}

[[noreturn]] void failLoad(Run& run) {
  fail(run, "cannot load language data: " + recognizerLanguages(run.options.mode));
}

bool takeRecord(Run& run, const std::string& line) {
  beforeRecord(run.progress);
  run.writeError = writeRecord(run.output, line);
  if (run.writeError != 0) return false;
  recordDone(run.progress);
  return true;
}

// What each worker process runs first: its own quiet engine, loaded once,
// on its one thread.
WorkerSetup recognizerSetup(ReadMode mode) {
  return [mode]() -> WorkerRead {
    quietLibraries();
    recognizeOnCallingThreadOnly();
    auto recognizer = std::make_shared<Recognizer>();
    if (!loadRecognizer(*recognizer, tessdataDir(), mode)) return {};
    return [recognizer](const ImageInput& image) {
      ReadOutcome how = ReadOutcome::read;
      PageResult page = recognizePage(*recognizer, image.dirFd, image.path, &how);
      WorkerReply reply;
      reply.text = std::move(page.text);
      reply.conf = page.conf;
      reply.outOfMemory = how == ReadOutcome::outOfMemory;
      return reply;
    };
  };
}

// How many workers read: one without "--jobs" (one image at a time),
// else as "--jobs" asks, no more than fit in the memory bound.
int workersFor(const Options& options, size_t files) {
  const int wanted = options.jobs < 0 ? 1 : workerCount(options.jobs, usableCpus(), files);
  return workersWithinMemory(wanted, memoryBound(cgroupMemoryLimit("/"), memoryAvailable("/")));
}

// Step one: the workers started, each with its engine loaded, before
// anything is written. Ends the run when the language data cannot be
// loaded or no worker can start.
void startReading(Run& run, WorkerPool& pool) {
  PoolSettings settings;
  settings.workers = workersFor(run.options, run.images.size());
  settings.timeLimitSeconds = run.options.timeLimitSeconds;
  PoolStartResult start = startWorkers(pool, recognizerSetup(run.options.mode), settings);
  switch (start.how) {
    case PoolStart::ready:
      return;
    case PoolStart::loadFailed:
      failLoad(run);
    case PoolStart::cannotStart:
      fail(run, start.reason);
    case PoolStart::signalled:
      endProgress(run.progress);
      stopWorkers(pool);
      endBySignal(start.signal);
  }
}

// Step two: every image read, its record written in reading order.
void readAll(Run& run, WorkerPool& pool) {
  TakeReply take = [&run](size_t index, const WorkerReply& reply) {
    return takeRecord(run, formatRecord(run.images[index].name, reply.text, reply.conf));
  };
  RunResult result = readImages(pool, run.images, take);
  switch (result.end) {
    case RunEnd::done:
      return;
    case RunEnd::takeFailed:
      failWrite(run);
    case RunEnd::resourceFailed:
    case RunEnd::cannotRestart:
      fail(run, run.images[result.index].path + ": " + result.reason);
    case RunEnd::signalled:
      endProgress(run.progress);
      stopWorkers(pool);
      endBySignal(result.signal);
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

  run.images = imagesOf(run.options.folder, selectImageNames(listFolder(run.options.folder)));
  if (run.images.empty()) return 0;  // the language data is not even looked for
  const bool showProgress = run.options.progress && ::isatty(run.messageFd);
  startProgress(run.progress, showProgress ? run.messageFd : -1, ::isatty(STDOUT_FILENO),
                run.images.size());
  WorkerPool pool;
  startReading(run, pool);
  // Only once the language data is known good.
  run.output = openOutput(STDOUT_FILENO);
  readAll(run, pool);
  endProgress(run.progress);
  return 0;
}

}  // namespace
}  // namespace brindlow

int main(int argc, char** argv) { return brindlow::runMain(argc, argv); }
