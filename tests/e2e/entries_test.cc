// The entries of a folder, end to end: an entry that is no regular file is
// never opened (a FIFO, a device, through a link or not), an entry is
// reached whatever the length of its full path, a file far larger on disk
// than its image is not read whole, and a folder that cannot be listed is
// reported with status 1.

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace brindlow {
namespace test {
namespace {

const char kCleanText[] = "Level 3";

// A process blocked in opening a FIFO for writing: its open returns only
// once someone opens the FIFO for reading. Killed at the end.
struct BlockedWriter {
  explicit BlockedWriter(const fs::path& fifo) {
    pid = fork();
    if (pid == 0) {
      int fd = open(fifo.c_str(), O_WRONLY);
      _exit(fd >= 0 ? 0 : 1);
    }
  }
  ~BlockedWriter() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // True while the writer has not got past its open.
  bool stillBlocked() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
  // Waits (up to a minute) until the writer sleeps in its open, waiting for
  // a reader; false when it never gets there.
  bool waitUntilInOpen() const {
    const std::string wchan = "/proc/" + std::to_string(pid) + "/wchan";
    for (int i = 0; i < 6000 && stillBlocked(); ++i) {
      std::string where;
      if (std::FILE* f = std::fopen(wchan.c_str(), "r")) {
        char buffer[64] = {};
        where.assign(buffer, std::fread(buffer, 1, sizeof buffer - 1, f));
        std::fclose(f);
      }
      if (where.find("partner") != std::string::npos || where.find("fifo") != std::string::npos) {
        return true;
      }
      usleep(10000);
    }
    return false;
  }
  pid_t pid = -1;
};

// Watches files for being opened, by anyone.
struct OpenWatch {
  OpenWatch() : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~OpenWatch() {
    if (fd >= 0) close(fd);
  }
  bool add(const fs::path& path) { return fd >= 0 && inotify_add_watch(fd, path.c_str(), IN_OPEN) >= 0; }
  bool sawOpen() const {
    alignas(inotify_event) char buffer[4096];
    return read(fd, buffer, sizeof buffer) > 0;
  }
  int fd;
};

std::string reasonOf(int error) { return std::strerror(error); }

TEST(Entries, FifoUnderAnImageNameIsNeverOpened) {
  TempDir dir;
  copyFixture("level3.png", dir / "a.png");
  ASSERT_EQ(mkfifo((dir / "fifo.png").c_str(), 0644), 0);
  fs::create_symlink(dir / "fifo.png", dir / "linked.png");  // the same FIFO through a link
  BlockedWriter writer(dir / "fifo.png");
  // The writer is blocked in its open before the tool starts: otherwise a
  // slow start would pass for a FIFO left alone.
  ASSERT_TRUE(writer.waitUntilInOpen());
  for (const std::vector<std::string>& flags :
       std::vector<std::vector<std::string>>{{}, {"--jobs=2"}}) {
    ToolRun run = runOn(dir.path, flags);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    std::vector<Record> records = parseRecords(run.out);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].file, "a.png");
    EXPECT_EQ(records[0].text, kCleanText);
    for (size_t i : {1, 2}) {
      EXPECT_EQ(records[i].text, "") << records[i].file;
      EXPECT_EQ(records[i].conf, 0.0) << records[i].file;
    }
    EXPECT_TRUE(writer.stillBlocked()) << "the FIFO was opened";
  }
}

TEST(Entries, DevicesBehindImageNamesAreNeverOpened) {
  TempDir devices, dir;
  copyFixture("level3.png", dir / "a.png");
  // Private nodes of the same devices as /dev/zero and /dev/ptmx: only the
  // tool could open them while it runs.
  const std::pair<const char*, dev_t> nodes[] = {{"zero", makedev(1, 5)}, {"ptmx", makedev(5, 2)}};
  OpenWatch watch;
  for (const auto& [name, device] : nodes) {
    if (mknod((devices / name).c_str(), S_IFCHR | 0666, device) != 0) {
      GTEST_SKIP() << "cannot make device nodes: " << reasonOf(errno);
    }
    ASSERT_TRUE(watch.add(devices / name)) << name;
    fs::create_symlink(devices / name, dir / (std::string("private_") + name + ".png"));
  }
  // The system's own, for what the record says.
  fs::create_symlink("/dev/zero", dir / "zero.png");
  fs::create_symlink("/dev/ptmx", dir / "ptmx.png");
  fs::create_symlink("/dev/urandom", dir / "urandom.jpg");
  ToolRun run = runTool({dir.path.string(), "--lines"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> names = {"a.png", "private_ptmx.png", "private_zero.png",
                                          "ptmx.png", "urandom.jpg", "zero.png"};
  std::vector<Record> records = parseRecords(run.out);
  ASSERT_EQ(records.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(records[i].file, names[i]);
    EXPECT_EQ(records[i].text, i == 0 ? kCleanText : "") << names[i];
  }
  EXPECT_FALSE(watch.sawOpen()) << "a device node was opened";
}

TEST(Entries, AnEntryWhoseFullPathPassesPathMaxIsRead) {
  TempDir dir;
  // A folder path just under PATH_MAX, and a name that takes the whole
  // path past it.
  fs::path folder = dir.path;
  const size_t folderLength = PATH_MAX - 100;
  while (folder.string().size() + 201 < folderLength) folder /= std::string(200, 'd');
  folder /= std::string(folderLength - folder.string().size() - 1, 'e');
  fs::create_directories(folder);
  const std::string name = std::string(240, 'i') + ".png";
  ASSERT_GT(folder.string().size() + 1 + name.size(), static_cast<size_t>(PATH_MAX));
  {
    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dirFd, 0);
    std::string png;
    {
      std::FILE* f = std::fopen((testdataDir() / "level3.png").c_str(), "rb");
      ASSERT_NE(f, nullptr);
      char buf[65536];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) png.append(buf, n);
      std::fclose(f);
    }
    int fd = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, png.data(), png.size()), static_cast<ssize_t>(png.size()));
    close(fd);
    close(dirFd);
  }
  copyFixture("level3.png", folder / "short.png");
  ToolRun run = runTool({folder.string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  std::vector<Record> records = parseRecords(run.out);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].file, name);
  EXPECT_EQ(records[0].text, kCleanText);
  EXPECT_EQ(records[1].file, "short.png");
  EXPECT_EQ(records[1].text, kCleanText);
  // The full path is too long for the temporary folder's removal.
  int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dirFd, 0);
  EXPECT_EQ(unlinkat(dirFd, name.c_str(), 0), 0);
  close(dirFd);
}

TEST(Entries, SparseFilesAreRefusedOrReadFromTheirImage) {
  TempDir dir;
  const off_t sparse = 500LL * 1024 * 1024;
  // A PNG with 500 MB of hole after its end, and a hole under an image name
  // (64 KB or less on disk each), and one past the largest file read.
  copyFixture("level3.png", dir / "image_then_hole.png");
  ASSERT_EQ(truncate((dir / "image_then_hole.png").c_str(), sparse), 0);
  writeFile(dir / "hole.png", "");
  ASSERT_EQ(truncate((dir / "hole.png").c_str(), sparse), 0);
  copyFixture("level3.png", dir / "over_limit.png");
  ASSERT_EQ(truncate((dir / "over_limit.png").c_str(), 600LL * 1024 * 1024), 0);
  for (const std::vector<std::string>& flags :
       std::vector<std::vector<std::string>>{{}, {"--jobs=3"}}) {
    ToolRun run = runOn(dir.path, flags);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    std::vector<Record> records = parseRecords(run.out);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].file, "hole.png");
    EXPECT_EQ(records[0].text, "");
    EXPECT_EQ(records[1].file, "image_then_hole.png");
    EXPECT_EQ(records[1].text, kCleanText);
    EXPECT_EQ(records[2].file, "over_limit.png");
    EXPECT_EQ(records[2].text, "");
  }
}

// --- the folder itself ---

TEST(FolderErrors, AFolderThatCannotBeListedIsReportedWithStatus1) {
  TempDir dir;
  copyFixture("level3.png", dir / "image.png");
  fs::create_directory(dir / "empty");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  const struct {
    fs::path folder;
    int error;  // 0: listed
  } cases[] = {
      {dir / "missing", ENOENT},
      {dir / "image.png" / "below", ENOTDIR},
      {dir / "dangling", ENOENT},
      {dir / "empty", 0},
  };
  for (const auto& c : cases) {
    for (const char* jobs : {"--lines", "--jobs=2"}) {
      ToolRun run = runTool({c.folder.string(), jobs});
      EXPECT_EQ(run.out, "") << c.folder << jobs;
      if (c.error == 0) {
        EXPECT_EQ(run.status, 0) << c.folder << jobs;
        EXPECT_EQ(run.err, "") << c.folder << jobs;
      } else {
        EXPECT_EQ(run.status, 1) << c.folder << jobs;
        EXPECT_EQ(run.err, "brindlow-ocr: cannot read folder: " + c.folder.string() + ": " +
                               reasonOf(c.error) + "\n")
            << c.folder << jobs;
      }
    }
  }
}

// With too few descriptors the folder cannot be opened: the cause is named,
// where the batch used to end as an empty success.
TEST(FolderErrors, OutOfDescriptorsIsNamed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
#endif
  TempDir dir;
  copyFixture("level3.png", dir / "a.png");
  copyFixture("level3.png", dir / "b.png");
  for (const char* limit : {"4", "5"}) {
    ToolRun run = runTool({"-c", std::string("ulimit -n ") + limit + " && exec \"$0\" \"$@\"",
                           toolBinary(), dir.path.string()},
                          fs::current_path(), Stdout::kPipe, "/bin/sh");
    EXPECT_EQ(run.status, 1) << limit;
    EXPECT_EQ(run.out, "") << limit;
    EXPECT_EQ(run.err, "brindlow-ocr: cannot read folder: " + dir.path.string() + ": " +
                           reasonOf(EMFILE) + "\n")
        << limit;
  }
}

TEST(FolderErrors, AnUnreadableFolderIsReported) {
  // Root reads any folder: the tool then runs as nobody, where it can.
  std::vector<std::string> prefix;
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "running as root, no setpriv";
    prefix = {"--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  }
  TempDir dir;
  chmod(dir.path.c_str(), 0755);
  fs::create_directory(dir / "closed");
  copyFixture("level3.png", dir / "closed" / "inside.png");
  chmod((dir / "closed").c_str(), 0);
  std::vector<std::string> args = prefix;
  args.push_back(toolBinary());
  args.push_back((dir / "closed").string());
  ToolRun run = prefix.empty() ? runTool({(dir / "closed").string()})
                               : runTool(args, fs::current_path(), Stdout::kPipe, "/usr/bin/setpriv");
  chmod((dir / "closed").c_str(), 0755);
  if (run.status == 2 || run.status >= 120) GTEST_SKIP() << "the tool cannot run unprivileged here";
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "brindlow-ocr: cannot read folder: " + (dir / "closed").string() + ": " +
                         reasonOf(EACCES) + "\n");
}

}  // namespace
}  // namespace test
}  // namespace brindlow
