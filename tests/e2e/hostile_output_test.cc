// Hostile runs against the output: a FILE that some shard reads, a FIFO
// whose reader comes late or quits early, and signals while a write waits
// for a reader that does not read. The output never loses or tears a
// record, never overwrites an input, and the run stays one that a signal
// ends.

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace brindlow {
namespace test {
namespace {

// A list of `count` paths of `length` bytes that name no file: each gets
// its empty record at once, recordBytes(length) long with its line feed.
std::string listOfMissing(int count, size_t length) {
  std::string list;
  for (int i = 0; i < count; ++i) {
    std::string path = std::to_string(100 + i) + "-";
    path.resize(length - 4, 'm');
    list += path + ".png\n";
  }
  return list;
}

size_t recordBytes(size_t length) {
  return length + std::string("{\"file\":\"\",\"text\":\"\",\"conf\":0.000}\n").size();
}

// Bytes waiting in the pipe whose reading end is `fd`.
int pipeBytes(int fd) {
  int bytes = 0;
  return ::ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : -1;
}

// Waits (bounded, generously) until the pipe read at `fd` holds at least
// `bytes` and takes no more for a while: its writer waits. False if that
// never came.
bool waitUntilFull(int fd, int bytes) {
  int seen = -1;
  for (int i = 0; i < 200; ++i) {
    const int now = pipeBytes(fd);
    if (now >= bytes && now == seen) return true;
    seen = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  return false;
}

// The tool started with `args`, its standard output a pipe nobody reads:
// once the pipe holds `bytes` and takes no more, `signal` is sent. `reader`
// is the pipe's reading end.
void signalWhenBlocked(const std::vector<std::string>& args, int bytes, int signal, Started& tool,
                       int& reader) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  tool = startTool(args, ends[1]);
  ::close(ends[1]);
  reader = ends[0];
  ASSERT_GT(tool.pid, 0);
  ASSERT_TRUE(waitUntilFull(reader, bytes)) << "the pipe never filled";
  ASSERT_EQ(::kill(tool.pid, signal), 0);
}

// An output FILE that a whole run over the same folder or list would read
// is refused, whatever shard this run is, through links too: status 1,
// nothing written, FILE as it was.
TEST(HostileOutput, AFileThatAnyShardReadsIsRefused) {
  TempDir dir;
  TempDir elsewhere;
  for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) copyFixture("level3.png", dir / name);
  fs::create_hard_link(dir / "d.png", elsewhere / "hard-link.jsonl");
  fs::create_symlink(dir / "d.png", elsewhere / "symbolic-link.jsonl");
  const fs::path list = elsewhere / "list.txt";
  writeFile(list, (dir / "a.png").string() + "\n" + (dir / "b.png").string() + "\n" +
                      (dir / "c.png").string() + "\n" + (dir / "d.png").string() + "\n");
  const std::string image = readFile(dir / "d.png");
  struct Case {
    const char* name;
    std::vector<std::string> source;  // the folder, or the list
    fs::path output;
  };
  const std::vector<Case> cases = {
      {"an image of the other shard", {dir.path.string()}, dir / "d.png"},
      {"a hard link to it", {dir.path.string()}, elsewhere / "hard-link.jsonl"},
      {"a symbolic link to it", {dir.path.string()}, elsewhere / "symbolic-link.jsonl"},
      {"a new image name in the folder", {dir.path.string()}, dir / "e.png"},
      {"a new name of a suffix --ext adds", {dir.path.string(), "--ext=png,tif"}, dir / "e.tif"},
      {"a listed path of the other shard", {"--files-from=" + list.string()}, dir / "d.png"},
      {"a link to a listed path", {"--files-from=" + list.string()}, elsewhere / "hard-link.jsonl"},
  };
  for (const Case& c : cases) {
    for (const char* shard : {"--shard=0/2", "--shard=1/2"}) {
      SCOPED_TRACE(std::string(c.name) + " " + shard);
      std::vector<std::string> args = c.source;
      args.push_back(shard);
      args.push_back("--output=" + c.output.string());
      ToolRun run = runTool(args);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "brindlow-ocr: " + c.output.string() + " is one of the inputs\n");
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(readFile(dir / "d.png"), image);
      EXPECT_FALSE(fs::exists(dir / "e.png"));
      EXPECT_FALSE(fs::exists(dir / "e.tif"));
    }
  }
}

// A FIFO is opened write-only: the run waits for a reader that comes late,
// which then gets every record, and a signal ends the wait when none comes.
// "--resume" on a FIFO is refused.
TEST(HostileOutput, AFifoWaitsForItsReader) {
  const ToolRun reference = runTool({testdataDir().string()});
  ASSERT_EQ(reference.status, 0);
  TempDir dir;
  const fs::path fifo = dir / "records";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  ToolRun resumed = runTool({testdataDir().string(), "--resume", "--output=" + fifo.string()});
  EXPECT_EQ(resumed.status, 1);
  EXPECT_EQ(resumed.err, "brindlow-ocr: --resume: " + fifo.string() + " is not a regular file\n");

  // No reader ever comes: SIGTERM ends the wait, by that signal.
  int null = ::open("/dev/null", O_WRONLY);
  Started waiting = startTool({testdataDir().string(), "--output=" + fifo.string()}, null);
  ASSERT_GT(waiting.pid, 0);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ::kill(waiting.pid, SIGTERM);
  EXPECT_EQ(waitEnd(waiting.pid, 60), 128 + SIGTERM);
  EXPECT_EQ(drain(waiting.err, 10), "");

  Started tool = startTool({testdataDir().string(), "--output=" + fifo.string()}, null);
  ::close(null);
  ASSERT_GT(tool.pid, 0);
  // Long enough for the whole run: a tool that did not wait has ended.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  int status = 0;
  ASSERT_EQ(::waitpid(tool.pid, &status, WNOHANG), 0) << "ended before its reader came";
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string records = drain(reader, 120);
  EXPECT_EQ(waitEnd(tool.pid, 120), 0);
  EXPECT_EQ(drain(tool.err, 10), "");
  EXPECT_EQ(records, reference.out);
}

// A reader that quits after 100 bytes, whichever way FILE names the pipe:
// the run ends as on standard output, quietly by SIGPIPE or with "cannot
// write output" and status 1; it never waits for ever on itself.
TEST(HostileOutput, AReaderThatQuitsEndsTheRun) {
  TempDir dir;
  const fs::path list = dir / "list.txt";
  writeFile(list, listOfMissing(12, 20000));  // 240 KB of records: more than a pipe holds
  const fs::path fifo = dir / "records";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  enum class Named { fifo, devStdout, devFd };
  for (Named named : {Named::fifo, Named::devStdout, Named::devFd}) {
    std::string output;
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    int out = ::open("/dev/null", O_WRONLY);
    std::vector<int> pass;
    if (named == Named::fifo) output = fifo.string();
    if (named == Named::devStdout) {
      output = "/dev/stdout";
      ::dup2(ends[1], out);
    }
    if (named == Named::devFd) {
      const int given = ::fcntl(ends[1], F_DUPFD, 50);
      output = "/dev/fd/" + std::to_string(given);
      pass.push_back(given);
    }
    SCOPED_TRACE("--output=" + output);
    Started tool = startTool({"--files-from=" + list.string(), "--output=" + output}, out,
                             fs::current_path(), pass);
    ::close(out);
    ::close(ends[1]);
    for (int given : pass) ::close(given);
    ASSERT_GT(tool.pid, 0);
    int reader = ends[0];
    if (named == Named::fifo) {
      ::close(ends[0]);
      reader = ::open(fifo.c_str(), O_RDONLY);
    }
    char head[100];
    size_t got = 0;
    while (got < sizeof head) {
      ssize_t n = ::read(reader, head + got, sizeof head - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    EXPECT_EQ(got, sizeof head);
    ::close(reader);
    const int status = waitEnd(tool.pid, 120);
    const std::string err = drain(tool.err, 10);
    if (status == 128 + SIGPIPE) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(status, 1) << (status == -1 ? "still writing after 120 s" : "");
      EXPECT_EQ(err.rfind("brindlow-ocr: cannot write output: ", 0), 0u) << err;
    }
  }
}

// Standard output a pipe that nobody reads: once it is full, SIGTERM or
// SIGINT still ends the run, by that signal, and the pipe holds whole
// records only (each shorter than PIPE_BUF, so each goes out whole or not
// at all).
TEST(HostileOutput, ASignalEndsARunWhoseWriteWaits) {
  TempDir dir;
  const fs::path list = dir / "list.txt";
  writeFile(list, listOfMissing(40, 3800));  // 152 KB of records
  const int record = static_cast<int>(recordBytes(3800));
  for (int signal : {SIGTERM, SIGINT}) {
    for (const char* jobs : {"--time-limit=60", "--jobs=2"}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + " " + jobs);
      Started tool;
      int reader = -1;
      signalWhenBlocked({"--files-from=" + list.string(), jobs}, 8 * record, signal, tool, reader);
      ASSERT_FALSE(HasFatalFailure());
      const int status = waitEnd(tool.pid, 60);
      EXPECT_EQ(status, 128 + signal) << (status == -1 ? "not ended 60 s after the signal" : "");
      const std::string out = drain(reader, 10);
      EXPECT_EQ(drain(tool.err, 10), "");
      ASSERT_FALSE(out.empty());
      EXPECT_EQ(out.back(), '\n');
      EXPECT_EQ(parseRecords(out).size() * static_cast<size_t>(record), out.size());
    }
  }
}

// SIGHUP (or SIGTERM) while a record longer than the pipe holds is half
// written: the reader drains the pipe half a second later, and gets that
// record whole before the run ends by the signal.
TEST(HostileOutput, ARecordHalfWrittenAtASignalIsFinished) {
  TempDir dir;
  const fs::path list = dir / "list.txt";
  writeFile(list, listOfMissing(2, 100000));  // the first record alone fills the pipe
  for (int signal : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    Started tool;
    int reader = -1;
    signalWhenBlocked({"--files-from=" + list.string()}, 60000, signal, tool, reader);
    ASSERT_FALSE(HasFatalFailure());
    // The reader comes back once the signal has been taken (a reader that
    // drains at that very moment lets the write go on in the kernel), well
    // within the grace.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string out = drain(reader, 30);
    EXPECT_EQ(waitEnd(tool.pid, 60), 128 + signal);
    EXPECT_EQ(drain(tool.err, 10), "");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n') << out.size() << " bytes, the last line torn";
    std::vector<Record> records = parseRecords(out);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].file.size(), 100000u);
  }
}

// The same with a reader that never comes back: once the grace is over the
// run ends by the signal all the same, leaving the one record it could not
// finish cut where the pipe filled.
TEST(HostileOutput, AReaderThatNeverTakesTheRecordInFlightDoesNotHoldTheRun) {
  TempDir dir;
  const fs::path list = dir / "list.txt";
  writeFile(list, listOfMissing(2, 100000));
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    Started tool;
    int reader = -1;
    signalWhenBlocked({"--files-from=" + list.string()}, 60000, signal, tool, reader);
    ASSERT_FALSE(HasFatalFailure());
    const int status = waitEnd(tool.pid, 60);
    EXPECT_EQ(status, 128 + signal) << (status == -1 ? "not ended 60 s after the signal" : "");
    EXPECT_EQ(drain(tool.err, 10), "");
    const std::string out = drain(reader, 10);
    EXPECT_EQ(out.find('\n'), std::string::npos) << "more than the record in flight";
  }
}

}  // namespace
}  // namespace test
}  // namespace brindlow

namespace brindlow {
namespace test {
namespace {

// The tool run with `args` in a child whose file size limit
// (RLIMIT_FSIZE) is `limit` bytes, standard output on `outFd`.
ToolRun runWithFileSizeLimit(const std::vector<std::string>& args, rlim_t limit, int outFd) {
  int errPipe[2];
  if (::pipe(errPipe) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit size = {limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &size) != 0) ::_exit(120);
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    ::close_range(3, ~0U, 0);
    std::vector<std::string> all = {toolBinary()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(errPipe[1]);
  ToolRun run;
  run.err = drain(errPipe[0], 60);
  run.status = waitEnd(pid, 60);
  return run;
}

// A file size limit is a full disk: the write that meets it fails (it once
// killed the tool by SIGXFSZ, the record torn), status 1 with the reason,
// the file cut back to its last whole record, through "--output" and
// through standard output on a file alike.
TEST(HostileOutput, AFileSizeLimitEndsTheRunAtTheLastWholeRecord) {
  TempDir dir;
  const fs::path list = dir / "list.txt";
  constexpr size_t kLength = 300;
  writeFile(list, listOfMissing(40, kLength));
  const size_t record = recordBytes(kLength);
  constexpr rlim_t kLimit = 4096;
  const size_t whole = kLimit / record;
  for (const char* jobs : {"--jobs=1", "--jobs=2"}) {
    for (bool named : {true, false}) {
      SCOPED_TRACE(std::string(named ? "--output" : "standard output") + " " + jobs);
      const fs::path file = dir / "out.jsonl";
      fs::remove(file);
      std::vector<std::string> args = {"--files-from=" + list.string(), jobs};
      int out = ::open("/dev/null", O_WRONLY);
      if (named) {
        args.push_back("--output=" + file.string());
      } else {
        ::close(out);
        out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      }
      ASSERT_GE(out, 0);
      const ToolRun run = runWithFileSizeLimit(args, kLimit, out);
      ::close(out);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "brindlow-ocr: cannot write output: " + std::string(std::strerror(EFBIG)) + "\n");
      const std::string written = readFile(file);
      EXPECT_EQ(written.size(), whole * record);
      const std::vector<std::string> lines = outputLines(written);
      ASSERT_EQ(lines.size(), whole);
      for (size_t i = 0; i < whole; ++i) {
        EXPECT_EQ(lines[i].size() + 1, record) << lines[i];
        EXPECT_EQ(lines[i].back(), '}') << lines[i];
      }
    }
  }
}

}  // namespace
}  // namespace test
}  // namespace brindlow
