// End to end: the built tool with "--jobs" and "--progress" against the same
// tool without them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/hostile_corpus.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace brindlow {
namespace test {
namespace {

ToolRun tool(const std::vector<std::string>& args, Stdout mode = Stdout::kPipe) {
  return runTool(args, fs::current_path(), mode);
}

// The fixture images and every kind of unreadable file, more of them than
// any worker count below.
void fillMixedFolder(const fs::path& dir) {
  std::vector<fs::path> images;
  for (const auto& entry : fs::directory_iterator(testdataDir().string())) images.push_back(entry.path());
  std::sort(images.begin(), images.end());
  for (size_t i = 0; i < 24; ++i) {
    const fs::path& image = images[i % images.size()];
    std::string name = "img" + std::to_string(100 + i) + image.extension().string();
    fs::copy_file(image, dir / name);
  }
  writeFile(dir / "empty.png", "");
  writeFile(dir / "notes.jpg", "not an image\n");
  std::string png = readFile(images.front());
  writeFile(dir / "truncated.png", png.substr(0, png.size() / 3));
  fs::create_directory(dir / "folder.png");
  fs::create_symlink(dir / "missing.png", dir / "dangling.png");
  writeFile(dir / "skipped.txt", "not selected");
}

TEST(Jobs, SameBytesAsTheSequentialRunOnTheFixtures) {
  TempDir mixed;
  fillMixedFolder(mixed.path);
  const std::vector<std::string> folders = {testdataDir().string(), mixed.path.string()};
  const std::vector<std::vector<std::string>> modes = {{}, {"--digits"}, {"--lines"}};
  // "--jobs=64": more workers asked for than there are files.
  const std::vector<std::string> jobs = {"--jobs=1", "--jobs=3", "--jobs", "--jobs=64"};
  for (const std::string& folder : folders) {
    for (const auto& mode : modes) {
      std::vector<std::string> args = {folder};
      args.insert(args.end(), mode.begin(), mode.end());
      ToolRun sequential = tool(args);
      ASSERT_EQ(sequential.status, 0);
      ASSERT_FALSE(sequential.out.empty());
      for (const std::string& flag : jobs) {
        std::vector<std::string> parallelArgs = args;
        parallelArgs.insert(parallelArgs.begin() + 1, flag);
        ToolRun parallel = tool(parallelArgs);
        std::string shown = folder + (mode.empty() ? "" : " " + mode[0]) + " " + flag;
        EXPECT_EQ(parallel.out, sequential.out) << shown;
        EXPECT_EQ(parallel.err, "") << shown;
        EXPECT_EQ(parallel.status, 0) << shown;
      }
    }
  }
}

// The flag is looked for in the folder's place too: there it is both the
// folder and the request.
TEST(Jobs, FlagInTheFoldersPlace) {
  TempDir dir;
  fs::create_directory(dir.path / "--jobs=2");
  fs::copy_file(testdataDir() / "level3.png", dir.path / "--jobs=2" / "a.png");
  fs::copy_file(testdataDir() / "chinese.png", dir.path / "--jobs=2" / "b.png");
  fs::copy_file(testdataDir() / "blank.png", dir.path / "--jobs=2" / "c.png");
  ToolRun parallel = runTool({"--jobs=2"}, dir.path);
  ToolRun sequential = tool({(dir.path / "--jobs=2").string()});
  EXPECT_EQ(parallel.status, 0);
  EXPECT_EQ(parallel.err, "");
  EXPECT_EQ(parallel.out, sequential.out);
  EXPECT_EQ(std::count(parallel.out.begin(), parallel.out.end(), '\n'), 3);
}

TEST(Jobs, EmptyFolderPrintsNothingAndAMissingOneIsReported) {
  TempDir empty;
  const std::string missing = (empty.path / "none").string();
  const struct {
    std::string folder;
    std::string err;
    int status;
  } cases[] = {
      {empty.path.string(), "", 0},
      {missing, "brindlow-ocr: cannot read folder: " + missing + ": No such file or directory\n", 1},
  };
  for (const auto& c : cases) {
    ToolRun r = tool({c.folder, "--jobs=4"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    // Nothing to read: the language data is not even looked for.
    ToolRun noData = runTool({c.folder, "--jobs"}, fs::current_path(), Stdout::kPipe, BRINDLOW_NODATA_BINARY);
    EXPECT_EQ(noData.out, "");
    EXPECT_EQ(noData.err, c.err);
    EXPECT_EQ(noData.status, c.status);
  }
}

TEST(Jobs, LanguageDataThatCannotLoadStopsBeforeAnyRecord) {
  const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{testdataDir().string(), "--jobs=4"}, "brindlow-ocr: cannot load language data: chi_sim+eng\n"},
      {{testdataDir().string(), "--jobs"}, "brindlow-ocr: cannot load language data: chi_sim+eng\n"},
      {{testdataDir().string(), "--jobs=1", "--digits"}, "brindlow-ocr: cannot load language data: eng\n"},
  };
  for (const auto& c : cases) {
    ToolRun r = runTool(c.args, fs::current_path(), Stdout::kPipe, BRINDLOW_NODATA_BINARY);
    EXPECT_EQ(r.out, "") << c.args[1];
    EXPECT_EQ(r.err, c.err) << c.args[1];
    EXPECT_EQ(r.status, 1) << c.args[1];
  }
}

TEST(Jobs, FailedWriteEndsWithStatusOne) {
  TempDir mixed;
  fillMixedFolder(mixed.path);
  // Records of long names fill the output buffer, so the first failed write
  // comes in the middle of the batch rather than at the final flush.
  TempDir longNames;
  for (int i = 0; i < 300; ++i) {
    writeFile(longNames.path / (std::string(240, 'x') + std::to_string(1000 + i) + ".png"), "");
  }
  for (const fs::path& folder : {mixed.path, longNames.path}) {
    for (const char* flag : {"--jobs=1", "--jobs=4", "--jobs"}) {
      ToolRun r = tool({folder.string(), flag}, Stdout::kDevFull);
      EXPECT_EQ(r.err, "brindlow-ocr: cannot write output: No space left on device\n") << flag;
      EXPECT_EQ(r.status, 1) << flag;
    }
  }
}

// Standard error stays silent with "--progress" when it is not a terminal.
TEST(Progress, SilentWhenStandardErrorIsNotATerminal) {
  ToolRun sequential = tool({testdataDir().string()});
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"--progress"}, {"--progress", "--jobs=3"}, {"--jobs=3"}}) {
    std::vector<std::string> args = {testdataDir().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    ToolRun r = tool(args);
    EXPECT_EQ(r.out, sequential.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

// On a terminal: one line redrawn in place ("\r" and erase to the end of
// the line), replaced by a summary line at the end; the records unchanged.
// Runs the tool on a pseudo-terminal (standard error and input) with its
// standard output to `outFile`; what the terminal showed, and the status.
// False when no pseudo-terminal can be had.
bool runOnTerminal(const std::vector<std::string>& args, const fs::path& outFile,
                   std::string* terminal, int* status) {
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return false;
  if (pid == 0) {
    int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, STDOUT_FILENO);
    // A terminal that can redraw a line, whatever TERM the tests were run
    // with ("dumb" under a script or a chroot turns the progress line off).
    ::setenv("TERM", "xterm", 1);
    std::vector<char*> argv{const_cast<char*>(toolBinary())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(toolBinary(), argv.data());
    ::_exit(127);
  }
  char buffer[4096];
  while (true) {
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      terminal->append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the tool has closed the terminal
    }
  }
  ::waitpid(pid, status, 0);
  ::close(master);
  return true;
}

TEST(Progress, OneSelfUpdatingLineOnATerminal) {
  ToolRun sequential = tool({testdataDir().string()});
  for (const std::string extra : {"--progress", "--jobs=2"}) {
    TempDir capture;
    fs::path outFile = capture.path / "out";
    std::string terminal;
    int status = 0;
    if (!runOnTerminal({testdataDir().string(), "--progress", extra}, outFile, &terminal,
                       &status)) {
      GTEST_SKIP() << "no pseudo-terminal here: " << std::strerror(errno);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << extra;
    EXPECT_EQ(readFile(outFile), sequential.out) << extra;
    const std::string erase = "\r\033[K";
    const std::string total = "/" + std::to_string(outputLines(sequential.out).size()) + " images";
    EXPECT_EQ(terminal.rfind(erase + "0" + total, 0), 0u) << terminal;
    EXPECT_NE(terminal.find(total + ", "), std::string::npos) << terminal;
    EXPECT_NE(terminal.find(" images/s"), std::string::npos) << terminal;
    // The line is replaced by one summary line at the end, the only line
    // feed (the terminal shows it as "\r\n").
    const size_t last = terminal.rfind(erase);
    ASSERT_NE(last, std::string::npos) << terminal;
    EXPECT_EQ(terminal.find('\n'), terminal.size() - 1) << terminal;
    const std::string summary = terminal.substr(last + erase.size());
    const std::string count = std::to_string(outputLines(sequential.out).size()) + " images in ";
    EXPECT_EQ(summary.rfind(count, 0), 0u) << summary;
    EXPECT_NE(summary.find("s, "), std::string::npos) << summary;
    EXPECT_EQ(summary.substr(summary.size() - 11), " images/s\r\n") << summary;
  }
}

// The line moves while an image is slow: it is redrawn on a timer, not
// only when a record is written.
TEST(Progress, RedrawnWhileAnImageIsRead) {
  TempDir dir;
  writeFile(dir / "page.png",
            tiledTextPng((testdataDir() / "level3.png").string(), 4000, 3000));
  TempDir capture;
  std::string terminal;
  int status = 0;
  if (!runOnTerminal({dir.path.string(), "--progress", "--time-limit=0"}, capture / "out",
                     &terminal, &status)) {
    GTEST_SKIP() << "no pseudo-terminal here: " << std::strerror(errno);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string before = "\r\033[K0/1 images";
  size_t draws = 0;
  for (size_t at = terminal.find(before); at != std::string::npos;
       at = terminal.find(before, at + 1)) {
    ++draws;
  }
  EXPECT_GE(draws, 2u) << terminal;
}

}  // namespace
}  // namespace test
}  // namespace brindlow
