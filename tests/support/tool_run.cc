/*
 * Forks and execs a binary, wires its standard streams to pipes or devices, and turns its output
 * and exit into values that tests can check. Runs take two routes: one call that starts, reads and
 * reaps, or a started process whose error pipe and pid the caller must finish with. On the second
 * route output lines are awaited first, a busy worker is then picked by its CPU time in /proc and
 * signalled, and the pipes are drained before the process is reaped. The rest prepares folders and
 * flags, and splits, parses and compares output.
 */
#include "tests/support/tool_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

namespace brindlow {
namespace test {

namespace fs = std::filesystem;

fs::path testdataDir() { return BRINDLOW_TESTDATA; }

const char* toolBinary() { return BRINDLOW_BINARY; }

// Both pipes are read while the child runs, and it is reaped only after both have ended; waiting
// first could hang once the child had filled a pipe. With kDevFull or kClosed the child has no way
// to write to the output pipe, so `out` stays empty.
ToolRun runTool(const std::vector<std::string>& args, const fs::path& cwd, Stdout mode,
                const char* binary) {
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0) return {};
  if (pipe(errPipe) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    // The child leaves through _exit, so that exit handlers and buffered output copied from the
    // test process do not run twice. 120 means the folder could not be entered, 127 that the exec
    // failed.
    if (chdir(cwd.c_str()) != 0) _exit(120);
    dup2(open("/dev/null", O_RDONLY), 0);
    if (mode == Stdout::kPipe) dup2(outPipe[1], 1);
    if (mode == Stdout::kDevFull) dup2(open("/dev/full", O_WRONLY), 1);
    dup2(errPipe[1], 2);
    if (mode == Stdout::kClosed) close(1);
    // The child's spare copies of the pipe ends go here too. A write end left open in it would
    // hold back the end of file the parent reads for.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary, argv.data());
    _exit(127);
  }
  // The parent gives up its own write ends, or neither pipe would ever report its end.
  close(outPipe[1]);
  close(errPipe[1]);
  ToolRun run;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int openPipes = 2;
  while (openPipes > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // A hang-up counts as readable: data may still be waiting, and read returns 0 once it is
      // used up.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[8192];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, so a finished pipe drops out while the other is still
        // read.
        fds[i].fd = -1;
        --openPipes;
      }
    }
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // An exit code passes through as it is; death by SIGKILL (9) gives 128 + 9 = 137.
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return run;
}

// Only standard error gets a pipe made here. The caller owns the returned `err` and must reap
// `pid`. If `outFd` is a pipe's write end, the caller must also close its own copy, or reading the
// other end never finishes.
Started startTool(const std::vector<std::string>& args, int outFd, const fs::path& cwd,
                  const std::vector<int>& pass, int inFd, const std::string& shellPrefix) {
  int errPipe[2];
  if (pipe(errPipe) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(120);
    // Out of the way of the descriptors to pass first.
    int out = fcntl(outFd, F_DUPFD, 100);
    int in = fcntl(inFd >= 0 ? inFd : open("/dev/null", O_RDONLY), F_DUPFD, 100);
    int err = fcntl(errPipe[1], F_DUPFD, 100);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The copies numbered 100 and up are closed here as well, now that 0, 1 and 2 are in place.
    for (int fd = 3; fd < 1024; ++fd) {
      bool kept = false;
      for (int p : pass) kept = kept || p == fd;
      if (!kept) close(fd);
    }
    std::vector<std::string> all;
    if (!shellPrefix.empty()) {
      // The shell gets the binary as $0 and the arguments as $@, so they need no quoting. exec
      // keeps the process id, so the returned pid becomes the tool's; && means a failing prefix
      // ends the run without starting it.
      all = {"/bin/sh", "-c", shellPrefix + " && exec \"$0\" \"$@\"", toolBinary()};
    } else {
      all = {toolBinary()};
    }
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(errPipe[1]);
  return {pid, errPipe[0]};
}

// Polls every 20 ms, 50 times a second, so 60 seconds is 3000 tries. A waitpid error, such as a
// pid already reaped, also gives -1.
int waitEnd(pid_t pid, int seconds) {
  int wstatus = 0;
  for (int waited = 0; waited < seconds * 50; ++waited) {
    pid_t done = waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    if (done < 0) return -1;
    usleep(20 * 1000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &wstatus, 0);
  return -1;
}

std::string drain(int fd, int seconds) {
  std::string text;
  // Only empty polls of a tenth of a second count towards the limit, and arriving data does not
  // reset the count: 10 seconds means 100 empty polls in total.
  for (int waited = 0; waited < seconds * 10;) {
    pollfd ready = {fd, POLLIN, 0};
    int n = poll(&ready, 1, 100);
    if (n == 0) {
      ++waited;
      continue;
    }
    if (n < 0) break;
    char buffer[65536];
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return text;
}

std::vector<pid_t> childrenOf(pid_t pid) {
  // This lists the children started by the process's main thread.
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child; in >> child;) children.push_back(child);
  return children;
}

double cpuOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The name, in parentheses, may hold spaces: the fields follow its end.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  // Skips the parenthesis and the space after it, so the first field read is number 3 of the stat
  // line. Fields 14 and 15 are user and system time in clock ticks.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stod(field);
    if (i == 15) system = std::stod(field);
  }
  return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A read may bring in more than the lines asked for. The surplus stays in `text`, so a caller that
// goes on reading must keep it.
bool readLines(int fd, size_t lines, int seconds, std::string& text) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  auto feeds = [&] { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); };
  while (feeds() < lines && std::chrono::steady_clock::now() < end) {
    pollfd ready = {fd, POLLIN, 0};
    const int n = poll(&ready, 1, 100);
    if (n < 0) return false;
    if (n == 0) continue;
    char buffer[8192];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  return feeds() >= lines;
}

// Samples each child's CPU time 250 ms apart. A child going from 1.00 to 1.22 s is busy; one going
// from 5.00 to 5.05 s is not, but still counts as moving, so with both present nobody is chosen
// and the streak starts again.
pid_t busyWorker(pid_t tool, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // Found alone twice in a row: not a worker on a quick image while the
  // one on the slow page was off the CPU for a moment.
  pid_t last = -1;
  while (std::chrono::steady_clock::now() < end) {
    std::map<pid_t, double> before;
    for (pid_t child : childrenOf(tool)) before[child] = cpuOf(child);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    pid_t busy = -1;
    int moving = 0;
    for (const auto& [child, cpu] : before) {
      const double now = cpuOf(child);
      // A child that vanished between the samples reads as -1 and is left out.
      if (cpu < 0 || now < 0) continue;
      // A tenth of a second of CPU in the quarter: reading. Two ticks or
      // fewer: waiting for work.
      if (now - cpu >= 0.1) {
        busy = child;
        ++moving;
      } else if (now - cpu > 0.02) {
        ++moving;
      }
    }
    if (moving == 1 && busy > 0 && busy == last) return busy;
    last = moving == 1 ? busy : -1;
  }
  return -1;
}

ToolRun crashBusyWorker(const Started& tool, int out, std::string text, int signal) {
  ToolRun run;
  if (tool.pid <= 0) return run;
  const pid_t worker = busyWorker(tool.pid, 120);
  if (worker > 0) {
    kill(worker, signal);
  } else {
    ADD_FAILURE() << "no worker busy on an image";
    kill(tool.pid, SIGKILL);
  }
  // Output is drained before the wait so that a full pipe cannot block the tool. Both drains close
  // their descriptors, and waitEnd reaps the process, so the caller has nothing left to release.
  run.out = std::move(text) + drain(out, 300);
  run.err = drain(tool.err, 10);
  run.status = waitEnd(tool.pid, 60);
  return run;
}

ToolRun runCrashingAWorker(const std::vector<std::string>& args, size_t before, int signal,
                           const fs::path& cwd, const std::string& shellPrefix) {
  int outPipe[2];
  if (pipe(outPipe) != 0) return {};
  const Started tool = startTool(args, outPipe[1], cwd, {}, -1, shellPrefix);
  // The tool holds its own copy; with this one closed, its exit ends the pipe.
  close(outPipe[1]);
  if (tool.pid <= 0) {
    close(outPipe[0]);
    ADD_FAILURE() << "the tool did not start";
    return {};
  }
  std::string text;
  if (!readLines(outPipe[0], before, 300, text)) {
    ADD_FAILURE() << "fewer than " << before << " records came: " << text;
    kill(tool.pid, SIGKILL);
    // Braced initialisers run left to right, so both pipes are drained before the process is
    // waited for.
    ToolRun run{text + drain(outPipe[0], 10), drain(tool.err, 10), waitEnd(tool.pid, 60)};
    return run;
  }
  return crashBusyWorker(tool, outPipe[0], std::move(text), signal);
}

std::vector<std::vector<std::string>> modeFlagSets() {
  return {{}, {"--lines"}, {"--digits"}, {"--digits", "--lines"}, {"--jobs=3"},
          {"--jobs=3", "--lines", "--digits"}};
}

std::string describe(const std::vector<std::string>& flags) {
  std::string s = "[";
  for (const std::string& f : flags) s += (s.size() > 1 ? " " : "") + f;
  return s + "]";
}

// With a prefix {"/x/wrap", "-a"} the program run is /x/wrap, and its arguments are -a, the tool,
// the folder, then the flags. execv does not search PATH, so prefix[0] must be a path.
ToolRun runOn(const fs::path& folder, const std::vector<std::string>& flags,
              const std::vector<std::string>& prefix) {
  std::vector<std::string> args;
  if (!prefix.empty()) {
    args.assign(prefix.begin() + 1, prefix.end());
    args.push_back(toolBinary());
  }
  args.push_back(folder.string());
  args.insert(args.end(), flags.begin(), flags.end());
  return runTool(args, fs::current_path(), Stdout::kPipe,
                 prefix.empty() ? toolBinary() : prefix[0].c_str());
}

// "a\nb" gives "a" and "b<no line feed>", "a\n" gives just "a", and empty output gives no lines.
std::vector<std::string> outputLines(const std::string& out) {
  std::vector<std::string> result;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) {
      result.push_back(out.substr(start) + "<no line feed>");
      break;
    }
    result.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

std::vector<Record> parseRecords(const std::string& out) {
  std::vector<Record> result;
  for (const std::string& line : outputLines(out)) {
    // With exceptions turned off, bad JSON comes back as a discarded value, which the next test
    // reports as a failure before going on to later lines.
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object() || j.size() != 3 || !j.contains("file") ||
        !j.contains("text") || !j.contains("conf")) {
      ADD_FAILURE() << "not a record: " << line;
      continue;
    }
    result.push_back({j["file"], j["text"], j["conf"]});
  }
  return result;
}

TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "brindlow-test-XXXXXX").string();
  // mkdtemp fills in the X's in place; if it fails, `path` stays empty.
  if (mkdtemp(templ.data())) path = templ;
}

TempDir::~TempDir() {
  // The error_code overloads keep a failed clean-up from throwing out of the destructor.
  std::error_code ec;
  // Restore permissions a test may have taken away, then remove everything.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path, ec);
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void copyFixture(const std::string& fixture, const fs::path& to) {
  fs::copy_file(testdataDir() / fixture, to, fs::copy_options::overwrite_existing);
}

// The edits (bytes put in, taken out or changed) that turn `a` into `b`.
size_t editDistance(const std::string& a, const std::string& b) {
  // One row stands for the whole table: row[j] is the distance from the part of `a` handled so far
  // to the first j bytes of `b`, at first j insertions from nothing.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      // The three choices drop a byte of `a`, add one of `b`, or pair the two at no cost if equal.
      // For "ab" to "b" the row goes 0 1, then 1 1, then 2 1, giving 1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace test
}  // namespace brindlow
