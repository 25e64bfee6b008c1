// brindlow-ocr: reads the text out of every ".png" and ".jpg" file of a
// folder (or every file of a list), in order, and writes one JSON line per
// image.
//
// Standard error carries the usage line and the fatal messages, nothing
// else (but the progress line that "--progress" draws on a terminal):
// whatever the libraries print goes to /dev/null.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/folder.h"
#include "cli/jobs.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/selection.h"
#include "cli/tessdata.h"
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
         "\nLeptonica " + versions.leptonica + "\nlanguage data: " + tessdataDir() + "\n";
}

// One run over the selected images: what it reads and where it reports.
struct Run {
  Options options;
  Folder folder;              // in folder mode: open, its entries read through its descriptor
  std::vector<Input> inputs;  // the selected images, in reading order
  int messageFd = STDERR_FILENO;
  Progress progress;
  // "--output": FILE, prepared before the language data is loaded and
  // opened (cut to what is kept) only after it has loaded.
  Destination destination;
  bool outputOpen = false;
  Output output;
  int writeError = 0;  // the reason of the last failed record write
};

[[noreturn]] void fail(Run& run, const std::string& message) {
  endProgress(run.progress);
  writeMessage(run.messageFd, message + "\n");
  ::_exit(1);
}

[[noreturn]] void failWrite(Run& run) {
  fail(run, std::string("brindlow-ocr: cannot write output: ") + std::strerror(run.writeError));
}

[[noreturn]] void failLoad(Run& run) {
  fail(run, "brindlow-ocr: cannot load language data: " + recognizerLanguages(run.options.mode));
}

// "--output": takes FILE's lock, refuses a FILE that is one of the inputs,
// and with "--resume" drops the inputs whose records FILE already holds.
// FILE itself is not changed.
void prepareOutputFile(Run& run) {
  if (run.options.output.empty()) return;
  const std::vector<Input>& inputs = run.inputs;
  std::string refusal =
      prepareDestination(&run.destination, run.options.output, run.options.resume, inputs.size(),
                         [&inputs](size_t index) { return inputs[index].name; });
  if (!refusal.empty()) fail(run, refusal);
  if (holdsFile(run.inputs, run.options.output)) {
    fail(run, "brindlow-ocr: " + run.options.output + " is one of the inputs");
  }
  run.inputs.erase(run.inputs.begin(),
                   run.inputs.begin() + static_cast<std::ptrdiff_t>(run.destination.done));
}

// Where the records go, made ready at the first record (the language data
// is known good by then) or at the end of a run without any.
void openRecords(Run& run) {
  if (run.outputOpen) return;
  run.outputOpen = true;
  if (run.options.output.empty()) {
    run.output = openOutput(STDOUT_FILENO);
    return;
  }
  std::string error = openDestination(run.destination, &run.output);
  if (!error.empty()) fail(run, error);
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

bool takeRecord(Run& run, const std::string& line) {
  openRecords(run);
  beforeRecord(run.progress);
  run.writeError = writeRecord(run.output, line);  // kept across the workers' shutdown
  if (run.writeError != 0) return false;
  recordDone(run.progress, Clock::now());
  return true;
}

std::string readRecord(Recognizer& recognizer, const Run& run, size_t index) {
  const Input& input = run.inputs[index];
  const PageResult result = recognizePage(recognizer, input.dirFd, input.path);
  return formatRecord(input.name, result.text, result.conf);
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
  switch (runBatch(run.inputs.size(), workers, window, start, take)) {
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
  if (!run.inputs.empty() && !loadRecognizer(recognizer, tessdataDir(), run.options.mode)) {
    failLoad(run);
  }
  for (size_t index = 0; index < run.inputs.size(); ++index) {
    if (!takeRecord(run, readRecord(recognizer, run, index))) failWrite(run);
  }
}

int runMain(int argc, char** argv) {
  holdStandardDescriptors();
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
  quietLibraries();

  std::string error;
  if (!selectInputs(run.options, &run.folder, &run.inputs, &error)) fail(run, error);
  prepareOutputFile(run);
  startProgress(run.progress, progressSettings(run), run.inputs.size(), Clock::now());

  if (run.options.jobs >= 0 && !run.inputs.empty()) {
    readInParallel(run, workerCount(run.options.jobs, usableCpus(), run.inputs.size()));
  } else {
    readInTurn(run);
  }
  openRecords(run);
  finishProgress(run.progress, Clock::now());
  return 0;
}

}  // namespace
}  // namespace brindlow

int main(int argc, char** argv) { return brindlow::runMain(argc, argv); }
