// Test support: runs the built tool as a user would and collects what it
// prints, for the end-to-end tests.
#ifndef BRINDLOW_TESTS_SUPPORT_TOOL_RUN_H_
#define BRINDLOW_TESTS_SUPPORT_TOOL_RUN_H_

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace brindlow {
namespace test {

struct ToolRun {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal number
};

enum class Stdout { kPipe, kDevFull, kClosed };

// The fixture folder and the binaries under test.
std::filesystem::path testdataDir();
const char* toolBinary();

// Runs `binary` with `args` (argv[0] is the binary itself) in `cwd`, with
// standard input on /dev/null, and waits for it.
ToolRun runTool(const std::vector<std::string>& args,
                const std::filesystem::path& cwd = std::filesystem::current_path(),
                Stdout mode = Stdout::kPipe, const char* binary = toolBinary());

// The reading modes a hostile case is run in: each flag set alone, one at a
// time and with workers.
std::vector<std::vector<std::string>> modeFlagSets();

// The flags as a test message shows them: "[--jobs=3 --lines]".
std::string describe(const std::vector<std::string>& flags);

// The tool on `folder` with `flags`; with a prefix (a command that runs
// another, such as setpriv) the tool runs under it.
ToolRun runOn(const std::filesystem::path& folder, const std::vector<std::string>& flags,
              const std::vector<std::string>& prefix = {});

// The tool left running: `args` after the binary, run in `cwd`, standard
// output on `outFd` (the caller's descriptor, duplicated), standard input
// on `inFd` (-1: /dev/null), standard error on a pipe whose reading end is
// `err`. The descriptors in `pass` go to the tool under their own numbers;
// every other one is closed. With `shellPrefix` (say "ulimit -c unlimited")
// the tool is started by /bin/sh after that command.
struct Started {
  pid_t pid = -1;
  int err = -1;
};
Started startTool(const std::vector<std::string>& args, int outFd,
                  const std::filesystem::path& cwd = std::filesystem::current_path(),
                  const std::vector<int>& pass = {}, int inFd = -1,
                  const std::string& shellPrefix = "");

// Waits up to `seconds` for `pid` to end and returns its status (exit
// status, or 128 + signal number); -1 when it is still running then, after
// it has been killed and reaped.
int waitEnd(pid_t pid, int seconds);

// Everything read on `fd` until its end, or until nothing more has come
// for `seconds`; the descriptor is closed.
std::string drain(int fd, int seconds);

// The processes `pid` has started (the tool's workers), from /proc.
std::vector<pid_t> childrenOf(pid_t pid);

// User and system CPU seconds of `pid` and all its threads; -1 when gone.
double cpuOf(pid_t pid);

// Reads `fd` into `text` until `text` holds `lines` line feeds, `fd` ends,
// or `seconds` have passed; true when the lines are there. `fd` is left
// open.
bool readLines(int fd, size_t lines, int seconds, std::string& text);

// The one worker of `tool` busy on an image: the only child whose CPU time
// moves, over two quarters of a second in a row, while every other one's
// stands still. Looks for up to `seconds`; -1 when none is found.
pid_t busyWorker(pid_t tool, int seconds);

// The tool started with `startTool`, its standard output on `out` (the
// reading end of a pipe) of which `text` was read already: the worker busy
// on an image is sent `signal`, as if its engine had crashed, and the run is
// read and waited for to its end (bounded, and generous). When no worker is
// found busy the current test fails and the tool is killed.
ToolRun crashBusyWorker(const Started& tool, int out, std::string text, int signal);

// The tool run with `args` (after the binary) in `cwd`, after `shellPrefix`
// as `startTool` takes it: once `before` records are on its standard output,
// the worker then busy on an image is sent `signal` (see crashBusyWorker).
// The folder must hold an image that reads for seconds after those records.
ToolRun runCrashingAWorker(const std::vector<std::string>& args, size_t before, int signal,
                           const std::filesystem::path& cwd = std::filesystem::current_path(),
                           const std::string& shellPrefix = "");

// Standard output split at line feeds; a last line without one is marked.
std::vector<std::string> outputLines(const std::string& out);

struct Record {
  std::string file;
  std::string text;
  double conf = 0;
};

// Parses every line as a record with exactly "file", "text" and "conf";
// a line that is not one fails the current test.
std::vector<Record> parseRecords(const std::string& out);

// A fresh folder under the temporary directory, removed with its contents.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path operator/(const std::string& name) const { return path / name; }

  std::filesystem::path path;
};

void writeFile(const std::filesystem::path& path, const std::string& bytes);
// The bytes of the file at `path`; "" when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// The edits (bytes put in, taken out or changed) that turn `a` into `b`.
size_t editDistance(const std::string& a, const std::string& b);
void copyFixture(const std::string& fixture, const std::filesystem::path& to);

}  // namespace test
}  // namespace brindlow

#endif  // BRINDLOW_TESTS_SUPPORT_TOOL_RUN_H_
