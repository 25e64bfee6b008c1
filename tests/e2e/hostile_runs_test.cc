// Hostile runs, end to end: an engine that crashes, an image that never
// finishes, a worker killed from outside, and an interrupt in the middle
// of a batch. Each costs what it must and no more: one empty record, or a
// named failure after every record before it.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/hostile_corpus.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace brindlow {
namespace test {
namespace {

const char kCleanText[] = "Level 3";

// A page the engine reads for seconds: many lines of text. (Noise is no
// longer slow: it is found to hold no text before the engine reads it.)
std::string slowPage() { return tiledTextPng((testdataDir() / "level3.png").string(), 4000, 3000); }

// a.png and c.png read "Level 3"; `middle` goes between them as b.png.
void writeBetweenTwoClean(const fs::path& dir, const std::string& middle) {
  copyFixture("level3.png", dir / "a.png");
  writeFile(dir / "b.png", middle);
  copyFixture("level3.png", dir / "c.png");
}

void expectCleanEmptyClean(const ToolRun& run, const std::string& context) {
  SCOPED_TRACE(context);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  std::vector<Record> records = parseRecords(run.out);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].file, "a.png");
  EXPECT_EQ(records[0].text, kCleanText);
  EXPECT_EQ(records[1].file, "b.png");
  EXPECT_EQ(records[1].text, "");
  EXPECT_EQ(records[1].conf, 0.0);
  EXPECT_EQ(records[2].file, "c.png");
  EXPECT_EQ(records[2].text, kCleanText);
}

// The signals an engine crash ends a worker by. A sanitizer build's runtime
// takes SIGSEGV, SIGBUS and SIGFPE for a report of its own; the others reach
// the worker as they are.
std::vector<int> crashSignals() {
#ifdef BRINDLOW_SANITIZED_TOOL
  return {SIGABRT, SIGILL};
#else
  return {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
#endif
}

// The engine crashing (an abort, a fault) in the worker that reads an image
// costs that image's record alone: the batch goes on in a fresh worker.
// The crash is a signal sent to the worker while it reads the slow page.
TEST(HostileRuns, EngineAbortCostsOneEmptyRecord) {
  TempDir dir;
  writeBetweenTwoClean(dir.path, slowPage());
  const std::vector<int> signals = crashSignals();
  const std::vector<std::vector<std::string>> modes = modeFlagSets();
  for (size_t i = 0; i < modes.size(); ++i) {
    std::vector<std::string> args = {dir.path.string()};
    args.insert(args.end(), modes[i].begin(), modes[i].end());
    args.push_back("--time-limit=0");  // the budget off: the crash alone ends the page
    const int signal = signals[i % signals.size()];
    expectCleanEmptyClean(runCrashingAWorker(args, 1, signal),
                          describe(modes[i]) + " " + ::strsignal(signal));
  }
}

// A page of many lines reads for seconds: with a budget of one second it is
// given up, its record empty, and the batch goes on.
TEST(HostileRuns, ImagePastTheTimeLimitGetsTheEmptyRecord) {
  TempDir dir;
  writeBetweenTwoClean(dir.path, slowPage());
  for (const std::vector<std::string>& flags :
       {std::vector<std::string>{"--time-limit=1"}, {"--time-limit=1", "--jobs=3"}}) {
    expectCleanEmptyClean(runOn(dir.path, flags), describe(flags));
  }
}

// The tool started on its own, standard output to a file, standard error to
// a pipe.
struct Spawned {
  pid_t pid = -1;
  int err = -1;
};

Spawned spawn(const std::vector<std::string>& args, const fs::path& out) {
  int errPipe[2];
  if (::pipe(errPipe) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    for (int i = 3; i < 256; ++i) ::close(i);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(toolBinary()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(toolBinary(), argv.data());
    ::_exit(127);
  }
  ::close(errPipe[1]);
  return {pid, errPipe[0]};
}

std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(fd);
  return text;
}

// Waits (bounded by the test runner's timeout) until `done` holds.
template <typename Condition>
void waitFor(Condition done) {
  while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

size_t lineCount(const fs::path& path) {
  const std::string text = readFile(path);
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// SIGTERM or SIGINT in the middle of a batch written to a file: the file
// holds whole records only, every one finished before the signal, and the
// tool ends by the signal itself (a shell sees 128 + its number), its
// workers gone with it.
TEST(HostileRuns, InterruptLeavesWholeRecordsAndEndsByTheSignal) {
  TempDir dir;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%02d.png", i);
    copyFixture(i % 2 ? "level3.png" : "two_rows.png", dir.path / name);
    names.push_back(name);
  }
  // Last, an image that reads for long: the run cannot end before the signal.
  writeFile(dir.path / "zz.png", slowPage());
  for (int signal : {SIGTERM, SIGINT}) {
    for (const char* jobs : {"--time-limit=0", "--jobs=3"}) {
      TempDir capture;
      const fs::path out = capture.path / "out.jsonl";
      Spawned tool = spawn({dir.path.string(), jobs, "--time-limit=0"}, out);
      ASSERT_GT(tool.pid, 0);
      waitFor([&] { return lineCount(out) >= 3; });
      const std::vector<pid_t> workers = childrenOf(tool.pid);
      EXPECT_FALSE(workers.empty());
      for (pid_t worker : workers) EXPECT_NE(::getpgid(worker), ::getpgid(tool.pid)) << "own group";
      ASSERT_EQ(::kill(tool.pid, signal), 0);
      const std::string err = readAll(tool.err);
      int status = 0;
      ASSERT_EQ(::waitpid(tool.pid, &status, 0), tool.pid);
      SCOPED_TRACE(std::string(strsignal(signal)) + " " + jobs);
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), signal);
      EXPECT_EQ(err, "");
      const std::string text = readFile(out);
      ASSERT_FALSE(text.empty());
      EXPECT_EQ(text.back(), '\n');
      std::vector<Record> records = parseRecords(text);
      ASSERT_LE(records.size(), names.size());
      for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].file, names[i]);
      for (pid_t worker : workers) EXPECT_NE(::kill(worker, 0), 0) << "worker " << worker << " lives on";
    }
  }
}

// A worker killed from outside while it reads an image: SIGABRT is a crash
// (the image's record is empty, the batch goes on); SIGKILL is a want of
// resources: the image is read once more in a fresh worker, and a second
// SIGKILL ends the run there, naming the file, after the records before it.
TEST(HostileRuns, WorkerKilledFromOutside) {
  TempDir dir;
  writeBetweenTwoClean(dir.path, slowPage());
  const std::string middle = (dir.path / "b.png").string();
  for (int signal : {SIGABRT, SIGKILL}) {
    TempDir capture;
    const fs::path out = capture.path / "out.jsonl";
    Spawned tool = spawn({dir.path.string(), "--time-limit=0"}, out);
    ASSERT_GT(tool.pid, 0);
    waitFor([&] { return lineCount(out) >= 1; });
    // The one worker is on b.png once its CPU time moves on.
    std::vector<pid_t> workers = childrenOf(tool.pid);
    ASSERT_EQ(workers.size(), 1u);
    const double before = cpuOf(workers[0]);
    waitFor([&] { return cpuOf(workers[0]) > before + 0.1; });
    ASSERT_EQ(::kill(workers[0], signal), 0);
    if (signal == SIGKILL) {
      // The fresh worker, loading or reading b.png alone.
      waitFor([&] {
        std::vector<pid_t> now = childrenOf(tool.pid);
        return now.size() == 1 && now[0] != workers[0];
      });
      ::kill(childrenOf(tool.pid)[0], SIGKILL);
    }
    const std::string err = readAll(tool.err);
    int status = 0;
    ASSERT_EQ(::waitpid(tool.pid, &status, 0), tool.pid);
    ASSERT_TRUE(WIFEXITED(status));
    std::vector<Record> records = parseRecords(readFile(out));
    if (signal == SIGABRT) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(err, "");
      ASSERT_EQ(records.size(), 3u);
      EXPECT_EQ(records[1].text, "");
      EXPECT_EQ(records[2].text, kCleanText);
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 1);
      // Killed while reading it again, or while loading to read it again.
      const std::string prefix = "brindlow-ocr: " + middle + ": worker killed by signal 9 (Killed)";
      EXPECT_EQ(err.rfind(prefix, 0), 0u) << err;
      EXPECT_EQ(err.back(), '\n');
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0].file, "a.png");
    }
  }
}

// Few descriptors (ulimit -n): the tool reads with the workers it could
// start, or ends naming the cause; never an abort, never a silent loss.
TEST(HostileRuns, DescriptorLimitIsNamedOrLivedWith) {
#ifdef BRINDLOW_SANITIZED_TOOL
  // The sanitizers' own checks need spare descriptors (a pipe to probe
  // memory): at these limits they report faults that are not there.
  GTEST_SKIP() << "not with a sanitizer build of the tool";
#endif
  const ToolRun normal = runTool({testdataDir().string()});
  ASSERT_EQ(normal.status, 0);
  for (int limit : {5, 6, 7, 8, 12}) {
    for (const char* jobs : {"--time-limit=0", "--jobs=2"}) {
      const std::string command = "ulimit -n " + std::to_string(limit) + " && exec \"$0\" \"$1\" \"$2\"";
      ToolRun run = runTool({"-c", command, toolBinary(), testdataDir().string(), jobs},
                            fs::current_path(), Stdout::kPipe, "/bin/sh");
      SCOPED_TRACE("ulimit -n " + std::to_string(limit) + " " + jobs);
      if (run.status == 0) {
        EXPECT_EQ(run.out, normal.out);
        EXPECT_EQ(run.err, "");
      } else {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("Too many open files"), std::string::npos) << run.err;
      }
    }
  }
}

// A listed path that holds a NUL byte (without "-0") names no file: its
// record is the empty one, never the text of the file named by the bytes
// before the NUL.
TEST(HostileRuns, AListedPathWithANulByteReadsNothing) {
  TempDir dir;
  copyFixture("level3.png", dir / "level.png");
  const std::string cut = (dir / "level.png").string();
  writeFile(dir / "list.txt", cut + std::string("\0", 1) + ".txt\n" + cut + "\n");
  for (const char* jobs : {"--time-limit=60", "--jobs=2"}) {
    SCOPED_TRACE(jobs);
    ToolRun run = runTool({"--files-from=" + (dir / "list.txt").string(), jobs});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    std::vector<Record> records = parseRecords(run.out);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].file, cut + std::string("\0", 1) + ".txt");
    EXPECT_EQ(records[0].text, "");
    EXPECT_EQ(records[0].conf, 0.0);
    EXPECT_EQ(records[1].text, kCleanText);
  }
}

// An endless list under a memory limit: the run ends with "out of memory"
// on standard error and status 1, whatever the list is made of; never an
// abort.
TEST(HostileRuns, AnEndlessListRunsOutOfMemoryWithAMessage) {
#ifdef BRINDLOW_SANITIZED_TOOL
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
  for (const char* feed : {"exec \"$0\" --files-from=- < /dev/zero",
                           "yes a.png | exec \"$0\" --files-from=-",
                           "exec \"$0\" --files-from=- -0 < /dev/zero"}) {
    SCOPED_TRACE(feed);
    const std::string command = std::string("ulimit -v 1000000 && ") + feed;
    ToolRun run = runTool({"-c", command, toolBinary()}, fs::current_path(), Stdout::kPipe, "/bin/sh");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "brindlow-ocr: out of memory\n");
    EXPECT_EQ(run.out, "");
  }
}

// An engine abort leaves no core file, even with "ulimit -c unlimited":
// the workers' core limit is 0, while the parent keeps the user's.
TEST(HostileRuns, WorkersLeaveNoCoreFile) {
  TempDir dir;
  writeBetweenTwoClean(dir.path, slowPage());
  for (const char* jobs : {"--time-limit=0", "--jobs=2"}) {
    SCOPED_TRACE(jobs);
    TempDir cwd;
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    Started tool = startTool({dir.path.string(), jobs, "--time-limit=0"}, out[1], cwd.path, {}, -1,
                             "ulimit -c unlimited");
    ::close(out[1]);
    ASSERT_GT(tool.pid, 0);
    // Past a.png: the workers are up, one of them on b.png.
    std::string text;
    EXPECT_TRUE(readLines(out[0], 1, 300, text)) << text;
    const std::vector<pid_t> workers = childrenOf(tool.pid);
    EXPECT_FALSE(workers.empty());
    // The soft limit, the first figure of its line in /proc/PID/limits.
    auto coreLimit = [](pid_t pid) {
      const std::string name = "Max core file size";
      std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
      for (std::string line; std::getline(in, line);) {
        if (line.rfind(name, 0) != 0) continue;
        std::istringstream fields(line.substr(name.size()));
        std::string soft;
        fields >> soft;
        return soft;
      }
      return std::string("gone");
    };
#ifndef BRINDLOW_SANITIZED_TOOL  // AddressSanitizer's runtime sets the limit to 0 itself
    EXPECT_EQ(coreLimit(tool.pid), "unlimited");
#endif
    for (pid_t worker : workers) {
      const std::string limit = coreLimit(worker);
      if (limit != "gone") {
        EXPECT_EQ(limit, "0");
      }
    }
    const ToolRun run = crashBusyWorker(tool, out[0], text, SIGABRT);
    expectCleanEmptyClean(run, jobs);
    for (const fs::directory_entry& entry : fs::directory_iterator(cwd.path)) {
      ADD_FAILURE() << "left behind: " << entry.path().filename();
    }
  }
}

}  // namespace
}  // namespace test
}  // namespace brindlow
