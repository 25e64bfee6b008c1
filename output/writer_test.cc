#include "output/writer.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace brindlow {
namespace {

// A record line of exactly `length` bytes (line feed not counted) that says
// who wrote it and where, so a torn, merged or lost line shows:
// "w3 17:" and then the writer's letter up to the length.
std::string testLine(int writer, int seq, size_t length) {
  std::string line = "w" + std::to_string(writer) + " " + std::to_string(seq) + ":";
  line.resize(std::max(length, line.size()), static_cast<char>('a' + writer));
  return line;
}

// Record lengths with a line feed from 24 bytes to `largest`, both included.
std::vector<size_t> lineLengths(int count, size_t largest, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> length(23, largest - 1);
  std::vector<size_t> lengths;
  for (int i = 0; i < count; ++i) lengths.push_back(length(random));
  lengths[0] = largest - 1;
  lengths[1] = 23;
  return lengths;
}

// Checks that `out` is exactly the lines of `writers` writers, each writer's
// `lengths.size()` lines whole and in its own order, however the writers'
// lines interleave.
void expectWholeLines(const std::string& out, int writers, const std::vector<size_t>& lengths) {
  std::vector<size_t> next(static_cast<size_t>(writers), 0);
  size_t start = 0;
  size_t bad = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a last line without a line feed, " << out.size() - start << " bytes";
      return;
    }
    std::string line = out.substr(start, end - start);
    start = end + 1;
    int writer = -1;
    int seq = -1;
    if (std::sscanf(line.c_str(), "w%d %d:", &writer, &seq) != 2 || writer < 0 ||
        writer >= writers || seq != static_cast<int>(next[static_cast<size_t>(writer)]) ||
        line != testLine(writer, seq, lengths[static_cast<size_t>(seq)])) {
      if (++bad <= 3) ADD_FAILURE() << "torn line: " << line.substr(0, 40) << "...";
      continue;
    }
    ++next[static_cast<size_t>(writer)];
  }
  EXPECT_EQ(bad, 0u);
  for (int w = 0; w < writers; ++w) {
    EXPECT_EQ(next[static_cast<size_t>(w)], lengths.size()) << "writer " << w;
  }
}

std::string readAll(int fd) {
  std::string out;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

// Runs `body` in a child process and returns its exit status (128 + the
// signal's number when one ended it). The child runs no test assertion.
int inChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int wstatus = 0;
  if (pid < 0 || waitpid(pid, &wstatus, 0) != pid) return -1;
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

// Writes writer `writer`'s lines of `lengths` to `fd` and returns 0, or 100
// plus the index of the line whose write failed.
int writeLines(int fd, int writer, const std::vector<size_t>& lengths) {
  Output output = openOutput(fd);
  for (size_t i = 0; i < lengths.size(); ++i) {
    if (writeRecord(output, testLine(writer, static_cast<int>(i), lengths[i])) != 0) {
      return 100 + static_cast<int>(std::min<size_t>(i, 100));
    }
  }
  return 0;
}

struct TempFile {
  TempFile() {
    std::string templ = (fs::temp_directory_path() / "brindlow-writer-XXXXXX").string();
    int fd = mkstemp(templ.data());
    if (fd >= 0) close(fd);
    path = templ;
  }
  ~TempFile() { unlink(path.c_str()); }
  std::string contents() const {
    int fd = open(path.c_str(), O_RDONLY);
    std::string out = readAll(fd);
    close(fd);
    return out;
  }
  std::string path;
};

void signalHandlerThatDoesNothing(int) {}

// --- pipes: a slow reader is waited for, and every record comes out whole ---

TEST(WriteRecord, StalledReaderGetsEveryRecordWhole) {
  struct Case {
    const char* name;
    bool nonBlocking;  // the writer's descriptor: EAGAIN when the pipe is full
    bool interrupted;  // signals without SA_RESTART arrive while it waits
  };
  const Case cases[] = {
      {"non-blocking", true, false},
      {"blocking, interrupted", false, true},
      {"non-blocking, interrupted", true, true},
  };
  std::vector<size_t> lengths = lineLengths(300, 4096, 1);
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[1], F_SETPIPE_SZ, 4096);  // the smallest pipe: it fills at once
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      if (c.nonBlocking) fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
      struct sigaction action = {};
      action.sa_handler = signalHandlerThatDoesNothing;
      sigaction(SIGUSR1, &action, nullptr);  // no SA_RESTART: EINTR
      _exit(writeLines(fds[1], 0, lengths));
    }
    close(fds[1]);
    // The reader stalls, then drains in small reads, with a signal between
    // them when asked for.
    usleep(50 * 1000);
    std::string out;
    char buffer[1000];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      out.append(buffer, static_cast<size_t>(n));
      if (c.interrupted) kill(pid, SIGUSR1);
    }
    close(fds[0]);
    int wstatus = 0;
    ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << c.name << ": " << wstatus;
    SCOPED_TRACE(c.name);
    expectWholeLines(out, 1, lengths);
  }
}

// Eight processes writing into one pipe or one O_APPEND file: each record is
// one write(), so none is torn by another's. A pipe keeps a write whole up
// to PIPE_BUF bytes, an O_APPEND file at any size.
TEST(WriteRecord, ConcurrentWritersLeaveOnlyWholeLines) {
  constexpr int kWriters = 8;
  struct Case {
    const char* name;
    bool toFile;  // an O_APPEND file, else a pipe
    bool nonBlocking;
    size_t largest;  // bytes, line feed included
    int count;       // records per writer
  };
  const Case cases[] = {
      {"pipe", false, false, PIPE_BUF, 2000},
      {"non-blocking pipe", false, true, PIPE_BUF, 2000},
      {"O_APPEND file", true, false, 256 * 1024, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<size_t> lengths = lineLengths(c.count, c.largest, 2);
    TempFile file;
    int fds[2] = {-1, -1};
    if (c.toFile) {
      fds[1] = open(file.path.c_str(), O_WRONLY | O_APPEND);
    } else {
      ASSERT_EQ(pipe(fds), 0);
      if (c.nonBlocking) fcntl(fds[1], F_SETFL, O_NONBLOCK);
    }
    ASSERT_GE(fds[1], 0);
    std::vector<pid_t> pids;
    for (int w = 0; w < kWriters; ++w) {
      pid_t pid = fork();
      if (pid == 0) {
        if (fds[0] >= 0) close(fds[0]);
        _exit(writeLines(fds[1], w, lengths));
      }
      pids.push_back(pid);
    }
    close(fds[1]);
    std::string out = c.toFile ? std::string() : readAll(fds[0]);
    if (fds[0] >= 0) close(fds[0]);
    for (pid_t pid : pids) {
      int wstatus = 0;
      ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
      EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << wstatus;
    }
    if (c.toFile) out = file.contents();
    expectWholeLines(out, kWriters, lengths);
  }
}

// --- failures: reported at the first record that meets them ---

TEST(WriteRecord, FailureIsReportedAtTheFirstRecord) {
  struct sigaction ignore = {}, saved = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &saved);
  struct Case {
    const char* name;
    std::function<int()> makeFd;  // the descriptor to write to
    int error;
  };
  const Case cases[] = {
      {"/dev/full", [] { return open("/dev/full", O_WRONLY); }, ENOSPC},
      {"a pipe without a reader",
       [] {
         int fds[2];
         if (pipe(fds) != 0) return -1;
         close(fds[0]);
         return fds[1];
       },
       EPIPE},
      {"a descriptor open for reading only", [] { return open("/dev/null", O_RDONLY); }, EBADF},
  };
  for (const Case& c : cases) {
    int fd = c.makeFd();
    ASSERT_GE(fd, 0) << c.name;
    Output output = openOutput(fd);
    EXPECT_EQ(writeRecord(output, testLine(0, 0, 10)), c.error) << c.name;
    close(fd);
  }
  int closed = open("/dev/null", O_WRONLY);
  close(closed);
  Output output = openOutput(closed);
  EXPECT_EQ(writeRecord(output, "{}"), EBADF);
  sigaction(SIGPIPE, &saved, nullptr);
}

// The file's size limit (RLIMIT_FSIZE, with SIGXFSZ ignored) stands in for a
// full disk: the write that meets it lands in part, and the next fails.
TEST(WriteRecord, FileThatFillsIsCutBackToTheLastWholeRecord) {
  constexpr size_t kRecord = 300;  // bytes, line feed included
  struct Case {
    const char* name;
    std::string before;   // the file's contents when the run begins
    bool atEnd;           // the run starts at its end ("{ echo; run; } > f")
    bool append;          // opened with O_APPEND (">>")
    off_t limit;          // the size at which writes fail
    int whole;            // the records that fit whole
    off_t size;           // the file's size afterwards
  };
  const std::string header(500, 'h');
  const Case cases[] = {
      {"empty file", "", false, false, 1000, 3, 900},
      {"after a header", header, true, false, 1000, 1, 800},
      // Opened in place ("1<> f"): what the run has overwritten is not
      // given back, but the file never shrinks below its old size.
      {"over older contents", std::string(2000, 'o'), false, false, 2000, 6, 2000},
      // Another writer may have appended after the half record: an O_APPEND
      // file is left as the failed write left it.
      {"O_APPEND file", header, true, true, 1000, 1, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile file;
    {
      int fd = open(file.path.c_str(), O_WRONLY | O_TRUNC);
      ASSERT_EQ(writeAll(fd, c.before.data(), c.before.size()), 0);
      close(fd);
    }
    int status = inChild([&] {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit = {static_cast<rlim_t>(c.limit), static_cast<rlim_t>(c.limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
      int fd = open(file.path.c_str(), O_WRONLY | (c.append ? O_APPEND : 0));
      if (fd < 0 || (c.atEnd && lseek(fd, 0, SEEK_END) < 0)) return 3;
      Output output = openOutput(fd);
      for (int i = 0; i < 100; ++i) {
        int error = writeRecord(output, testLine(0, i, kRecord - 1));
        if (error != 0) return error == EFBIG && i == c.whole ? 0 : 4;
      }
      return 5;
    });
    EXPECT_EQ(status, 0);
    std::string after = file.contents();
    EXPECT_EQ(after.size(), static_cast<size_t>(c.size));
    std::string expected = c.atEnd ? c.before : "";
    for (int i = 0; i < c.whole; ++i) expected += testLine(0, i, kRecord - 1) + "\n";
    EXPECT_EQ(after.substr(0, expected.size()), expected);
  }
}

// --- the edges of writeAll ---

TEST(WriteAll, NothingToWriteIsSuccessWithoutAWrite) {
  size_t written = 99;
  EXPECT_EQ(writeAll(-1, "", 0, &written), 0);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(writeAll(-1, "x", 1, &written), EBADF);
  EXPECT_EQ(written, 0u);
}

TEST(WriteRecord, WritesTheLineAndALineFeed) {
  TempFile file;
  int fd = open(file.path.c_str(), O_WRONLY);
  Output output = openOutput(fd);
  EXPECT_TRUE(output.cutsBack);
  for (const std::string& line : {std::string("{\"file\":\"a.png\"}"), std::string(),
                                  std::string("tab\tnul\0", 8)}) {
    EXPECT_EQ(writeRecord(output, line), 0);
  }
  close(fd);
  EXPECT_EQ(file.contents(), std::string("{\"file\":\"a.png\"}\n\ntab\tnul\0\n", 27));
  EXPECT_EQ(output.recordEnd, 27);
}

// A record that waits for its reader, on a blocking pipe (as a shared
// standard output is) and on a non-blocking one: the wait ends when the
// watched descriptor turns readable or the time is up, with the record
// still in flight (part of it written, never more than the pipe took), and
// finishRecord then delivers the rest, so the reader gets it whole.
TEST(WriteRecord, AWaitEndsOnTheWatchAndTheRecordIsFinishedLater) {
  const std::string line(20000, 'r');  // five times what the pipe holds
  for (bool nonBlocking : {false, true}) {
    for (bool byTime : {false, true}) {
      SCOPED_TRACE(std::string(nonBlocking ? "non-blocking" : "blocking") +
                   (byTime ? ", time up" : ", woken"));
      int data[2], wake[2];
      ASSERT_EQ(pipe(data), 0);
      ASSERT_EQ(pipe(wake), 0);
      ASSERT_EQ(fcntl(data[1], F_SETPIPE_SZ, 4096), 4096);
      if (nonBlocking) fcntl(data[1], F_SETFL, fcntl(data[1], F_GETFL) | O_NONBLOCK);
      if (!byTime) {
        ASSERT_EQ(write(wake[1], "s", 1), 1);
      }
      Output output = openOutput(data[1]);
      EXPECT_EQ(output.waitsFirst, !nonBlocking);
      WriteResult result = writeRecord(output, line, WriteWatch{wake[0], byTime ? 50 : -1});
      EXPECT_EQ(result.end, byTime ? WriteEnd::timedOut : WriteEnd::woken);
      EXPECT_GT(output.sent, 0u);
      EXPECT_LE(output.sent, 4096u);
      // The reader drains; the rest follows.
      std::string out;
      pid_t pid = fork();
      if (pid == 0) {
        WriteResult rest = finishRecord(output, WriteWatch{});
        _exit(rest.end == WriteEnd::done && output.sent == 0 ? 0 : 1);
      }
      close(data[1]);
      out = readAll(data[0]);
      close(data[0]);
      int wstatus = 0;
      ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
      EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
      EXPECT_EQ(out, line + "\n");
      close(wake[0]);
      close(wake[1]);
    }
  }
}

}  // namespace
}  // namespace brindlow
