// brindlow-ocr: reads the text out of every ".png" and ".jpg" file of a
// folder (or every file of a list), in order, and writes one JSON line per
// image.
//
// Standard error carries the usage line and the fatal messages, nothing
// else (but the progress line that "--progress" draws on a terminal):
// whatever the libraries print goes to /dev/null.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/folder.h"
#include "cli/heap.h"
#include "cli/jobs.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/resources.h"
#include "cli/selection.h"
#include "cli/tessdata.h"
#include "cli/workers.h"
#include "output/destination.h"
#include "output/record.h"
#include "output/writer.h"
#include "recognition/recognize.h"

namespace brindlow {
namespace {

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

// "--help" and "--version" answer on standard output; status 1 when that
// cannot be written.
int printAnswer(const std::string& text) {
  int error = writeAll(STDOUT_FILENO, text.data(), text.size());
  if (error == 0) return 0;
  writeMessage(STDERR_FILENO, std::string("brindlow-ocr: cannot write output: ") +
                                  std::strerror(error) + "\n");
  return 1;
}

std::string versionText() {
  EngineVersions versions = recognizerVersions();
  return std::string("brindlow-ocr ") + toolVersion() + "\nTesseract " + versions.tesseract +
         "\nLeptonica " + versions.leptonica + "\nlanguage data: " + tessdataDir() +
         "\nmodels: " + recognizerModels() + "\nmodels folder: " + modelsDir() + "\n";
}

// One run over the selected images: what it reads and where it reports.
struct Run {
  Options options;
  Folder folder;              // in folder mode: open, its entries read through its descriptor
  std::vector<Input> inputs;  // the selected images, in reading order
  std::vector<FolderId> folders;  // in folder mode: the folders listed
  int messageFd = STDERR_FILENO;
  Progress progress;
  // "--output": FILE, prepared before the language data is loaded and
  // opened (cut to what is kept) only after it has loaded.
  Destination destination;
  Output output;
  int writeError = 0;  // the reason of the last failed record write
};

// The signals a pool of workers takes from its signalfd; unblocked again
// before a last message, so that a stalled standard error never makes the
// run deaf to them.
void unblockInterrupts() {
  sigset_t interrupts;
  sigemptyset(&interrupts);
  sigaddset(&interrupts, SIGINT);
  sigaddset(&interrupts, SIGTERM);
  sigaddset(&interrupts, SIGHUP);
  ::sigprocmask(SIG_UNBLOCK, &interrupts, nullptr);
}

[[noreturn]] void fail(Run& run, const std::string& message) {
  unblockInterrupts();
  endProgress(run.progress);
  writeMessage(run.messageFd, message + "\n");
  ::_exit(1);
}

[[noreturn]] void failWrite(Run& run) {
  fail(run, std::string("brindlow-ocr: cannot write output: ") + std::strerror(run.writeError));
}

// The language data or a model file cannot be loaded: `reason` is what the
// worker that tried said.
[[noreturn]] void failLoad(Run& run, const std::string& reason) {
  fail(run, "brindlow-ocr: " + reason);
}

// The members the run's records carry beyond "file", "text" and "conf".
RecordShape recordShape(const Options& options) {
  RecordShape shape;
  shape.lines = options.boxes;
  shape.error = options.why;
  return shape;
}

// Refuses a FILE of "--output" that a whole run over the same folder or
// list would read, whichever shard this run is: another shard's run may be
// reading it. FILE is not touched.
void refuseOutputAmongInputs(Run& run) {
  if (run.options.output.empty()) return;
  if (holdsFile(run.inputs, run.options.output, run.folders, run.options.extensions)) {
    fail(run, "brindlow-ocr: " + run.options.output + " is one of the inputs");
  }
}

// "--output": takes FILE's lock and with "--resume" drops the inputs whose
// records FILE already holds. FILE itself is not changed.
void prepareOutputFile(Run& run) {
  if (run.options.output.empty()) return;
  const std::vector<Input>& inputs = run.inputs;
  std::string refusal =
      prepareDestination(&run.destination, run.options.output, run.options.resume, inputs.size(),
                         [&inputs](size_t index) { return inputs[index].name; },
                         recordShape(run.options));
  if (!refusal.empty()) fail(run, refusal);
  run.inputs.erase(run.inputs.begin(),
                   run.inputs.begin() + static_cast<std::ptrdiff_t>(run.destination.done));
}

// Where the records go, made ready once the language data is known good
// (or when there is nothing to read). False when a signal ended the wait
// for a FIFO's reader (`*signal` then says which; 0 without a pool).
bool openRecords(Run& run, const WorkerPool* pool, int* signal) {
  *signal = 0;
  if (run.options.output.empty()) {
    run.output = openOutput(STDOUT_FILENO);
    return true;
  }
  for (;;) {
    bool woken = false;
    std::string error =
        openDestination(run.destination, &run.output, pool ? pool->signalFd : -1, &woken);
    if (!error.empty()) fail(run, error);
    if (!woken) return true;
    if ((*signal = takeSignal(*pool)) != 0) return false;
  }
}

[[noreturn]] void endRunBySignal(Run& run, WorkerPool& pool, int signal) {
  endProgress(run.progress);
  stopWorkers(pool);
  endBySignal(signal);
}

// "--progress" on a terminal only; TERM is the one environment variable
// read, since a dumb terminal cannot redraw a line.
ProgressSettings progressSettings(const Run& run) {
  ProgressSettings settings;
  if (!run.options.progress || !::isatty(run.messageFd)) return settings;
  settings.fd = run.messageFd;
  settings.sharesTerminal = run.options.output.empty() && ::isatty(STDOUT_FILENO);
  const char* term = std::getenv("TERM");
  settings.dumbTerminal = term != nullptr && std::string(term) == "dumb";
  return settings;
}

// How long the record in flight when a signal comes may take to be
// finished, when its reader is slow: then the run ends by the signal.
constexpr int kSignalGraceMs = 3000;

// Writes one record, waiting for a slow reader and for the pool's signals
// together. A signal that comes while the reader is waited for ends the run
// at once when no byte of the record is out yet; when it is half written,
// it is finished if the reader takes it within the grace (a second signal
// cuts that short), and then the run ends.
bool takeRecord(Run& run, WorkerPool& pool, const std::string& line) {
  beforeRecord(run.progress);
  WriteResult result = writeRecord(run.output, line, WriteWatch{pool.signalFd, -1});
  int signal = 0;
  while (result.end == WriteEnd::woken && (signal = takeSignal(pool)) == 0) {
    result = finishRecord(run.output, WriteWatch{pool.signalFd, -1});
  }
  if (result.end == WriteEnd::woken) {
    if (run.output.sent > 0) finishRecord(run.output, WriteWatch{pool.signalFd, kSignalGraceMs});
    endRunBySignal(run, pool, signal);
  }
  run.writeError = result.error;
  if (run.writeError != 0) return false;
  recordDone(run.progress, Clock::now());
  return true;
}

// The input as the user named it: the folder joined with the entry, or the
// path as listed (or as given in the folder's place).
std::string shownPath(const Run& run, const Input& input) {
  if (input.dirFd == AT_FDCWD) return input.path;
  return (std::filesystem::path(run.options.folder) / input.name).string();
}

// What each worker process runs first: its own quiet engine, loaded once,
// on its one thread.
WorkerSetup recognizerSetup(ReadMode mode, const std::string& models) {
  return [mode, models]() -> WorkerStart {
    quietLibraries();
    recognizeOnCallingThreadOnly();
    keepFreedMemoryForReuse();
    auto recognizer = std::make_shared<Recognizer>();
    std::string modelFault;
    switch (loadRecognizer(*recognizer, tessdataDir(), models, mode, &modelFault)) {
      case LoadFailure::none:
        break;
      case LoadFailure::languageData:
        return {nullptr, "cannot load language data: " + recognizerLanguages(mode)};
      case LoadFailure::models:
        return {nullptr, "cannot load models: " + modelFault};
    }
    WorkerRead read = [recognizer](const Input& image) {
      // A listed path with a NUL byte names no file: never read what the
      // system would find at its first part.
      if (holdsNul(image)) {
        PageResult none;
        none.unread = Unread::notFound;
        return WorkerReply{none};
      }
      return WorkerReply{recognizePage(*recognizer, image.dirFd, image.path)};
    };
    return {read, ""};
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
  // The model files are checked here, once, against the digests of the
  // tool's own; a worker checks what it loads again, and says why it cannot.
  const std::string models = modelsDir();
  const std::string unusable = unusableModelFile(models);
  if (!unusable.empty()) fail(run, "brindlow-ocr: cannot load models: " + unusable);
  PoolSettings settings;
  settings.workers = workersFor(run.options, run.inputs.size());
  settings.timeLimitSeconds = run.options.timeLimitSeconds;
  PoolStartResult start = startWorkers(pool, recognizerSetup(run.options.mode, models), settings);
  switch (start.how) {
    case PoolStart::ready:
      return;
    case PoolStart::loadFailed:
      failLoad(run, start.reason);
    case PoolStart::cannotStart:
      fail(run, "brindlow-ocr: " + start.reason);
    case PoolStart::signalled:
      endRunBySignal(run, pool, start.signal);
  }
}

// The record of a sub-folder that could not be listed: empty, its reason
// that of a file that could not be opened for the same errno.
PageResult unlistedPage(int error) {
  PageResult page;
  switch (error) {
    case ENOENT:
      page.unread = Unread::notFound;
      break;
    case EACCES:
    case EPERM:
      page.unread = Unread::permissionDenied;
      break;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      page.unread = Unread::notFound;
      page.unreadDetail = std::strerror(error);
      break;
    default:
      page.unread = Unread::damaged;
      page.unreadDetail = std::strerror(error);
  }
  return page;
}

// Step two: every image read, its record written in reading order.
void readAll(Run& run, WorkerPool& pool) {
  const RecordShape shape = recordShape(run.options);
  TakeReply take = [&run, &pool, shape](size_t index, const WorkerReply& reply) {
    const Input& input = run.inputs[index];
    const PageResult& page = input.unlisted != 0 ? unlistedPage(input.unlisted) : reply.page;
    return takeRecord(run, pool, formatRecord(input.name, page, shape));
  };
  Tick tick = [&run]() {
    const Clock::time_point now = Clock::now();
    progressTick(run.progress, now);
    return progressWaitMs(run.progress, now);
  };
  RunResult result = readImages(pool, run.inputs, take, tick);
  switch (result.end) {
    case RunEnd::done:
      return;
    case RunEnd::takeFailed:
      failWrite(run);
    case RunEnd::resourceFailed:
    case RunEnd::cannotRestart:
      fail(run, "brindlow-ocr: " + shownPath(run, run.inputs[result.index]) + ": " + result.reason);
    case RunEnd::signalled:
      endRunBySignal(run, pool, result.signal);
  }
}

int runMain(int argc, char** argv, int* messageFd) {
  holdStandardDescriptors();
  // A file size limit ("ulimit -f") is taken as a full disk: the write that
  // meets it fails (EFBIG) and is reported as any failed write is, the file
  // cut back to its last whole record, instead of SIGXFSZ ending the run
  // in the middle of one.
  ::signal(SIGXFSZ, SIG_IGN);
  ParsedArguments parsed = parseArguments(std::vector<std::string>(argv, argv + argc));
  if (!parsed.ok) {
    writeMessage(STDERR_FILENO, (parsed.error.empty() ? "" : parsed.error + "\n") + kUsageLine);
    return 2;
  }
  if (parsed.options.action == Action::help) return printAnswer(helpText());
  if (parsed.options.action == Action::version) return printAnswer(versionText());
  Run run;
  run.options = std::move(parsed.options);
  run.messageFd = silenceStandardError();
  *messageFd = run.messageFd;

  std::string error;
  if (!selectInputs(run.options, &run.folder, &run.inputs, &run.folders, &error)) fail(run, error);
  refuseOutputAmongInputs(run);
  keepShard(&run.inputs, run.options.shard);
  prepareOutputFile(run);
  startProgress(run.progress, progressSettings(run), run.inputs.size(), Clock::now());

  int signal = 0;
  if (run.inputs.empty()) {  // the language data is not even looked for
    openRecords(run, nullptr, &signal);
  } else {
    WorkerPool pool;
    startReading(run, pool);
    // Only now is the output file opened: the language data is known good.
    if (!openRecords(run, &pool, &signal)) endRunBySignal(run, pool, signal);
    readAll(run, pool);
  }
  finishProgress(run.progress, Clock::now());
  return 0;
}

}  // namespace
}  // namespace brindlow

// Running out of memory anywhere in the parent (a huge list or folder)
// ends the run with a message on the real standard error, never an abort.
// Workers catch their own.
int main(int argc, char** argv) {
  int messageFd = STDERR_FILENO;
  try {
    return brindlow::runMain(argc, argv, &messageFd);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {  // a string or vector past its largest size
  }
  brindlow::unblockInterrupts();
  static const char kMessage[] = "brindlow-ocr: out of memory\n";
  brindlow::writeAll(messageFd, kMessage, sizeof kMessage - 1);
  return 1;
}
