// End-to-end tests: run the built tool on small folders and check standard
// output, standard error and the exit status.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace brindlow {
namespace test {
namespace {

// --- the command line ---

TEST(CommandLine, NoFolderPrintsUsageAndExits2) {
  ToolRun run = runTool({});
  // Across these tests status 2 stands for a bad command line, 1 for a run that failed and 0 for a
  // finished batch. Standard output is kept for records, so the usage line goes to standard error.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "usage: brindlow-ocr <folder> [--digits]\n");
}

TEST(CommandLine, AFlagInTheFolderPlaceIsTheFolder) {
  TempDir cwd;
  // The image lies in the folder that "." names, so a tool that skipped the flag and took the next
  // argument would print a record and break the check for empty output.
  copyFixture("level3.png", cwd / "level3.png");
  for (const char* flag : {"--digits", "--lines"}) {
    // The folder "--lines" does not exist; the images around it are not read.
    ToolRun run = runTool({flag, "."}, cwd.path);
    EXPECT_EQ(run.status, 1) << flag;
    EXPECT_EQ(run.out, "") << flag;
    EXPECT_EQ(run.err, std::string("brindlow-ocr: cannot read folder: ") + flag +
                           ": No such file or directory\n")
        << flag;
  }
}

TEST(CommandLine, MissingOrNonFolderIsReportedWithoutRecords) {
  TempDir dir;
  writeFile(dir / "file.png", "not a folder");
  // The reasons are the system's own texts for ENOENT and ENOTDIR: a path that goes on below a
  // regular file gives the second, an empty path the first.
  const std::pair<fs::path, const char*> cases[] = {
      {dir / "missing", "No such file or directory"},
      {dir / "file.png" / "below", "Not a directory"},
      {fs::path(""), "No such file or directory"},
  };
  for (const auto& [folder, reason] : cases) {
    ToolRun run = runTool({folder.string(), "--lines"});
    EXPECT_EQ(run.status, 1) << folder;
    EXPECT_EQ(run.out, "") << folder;
    // For the empty path nothing stands between the two colons: "cannot read folder: : No such
    // file or directory".
    EXPECT_EQ(run.err, "brindlow-ocr: cannot read folder: " + folder.string() + ": " + reason + "\n")
        << folder;
  }
}

// --- choosing and ordering the files ---

TEST(Folder, SelectsBySuffixAndSortsByName) {
  TempDir dir;
  // Names are ordered by their bytes, not by number or alphabet: '.' comes before the digits,
  // "10.jpg" before "9.jpg" because '1' is below '9', and 'B' before 'a'. The bare ".png" counts
  // as having the suffix.
  for (const char* name : {"B.png", "a.png", "10.jpg", "9.jpg", ".png"}) {
    copyFixture("blank.png", dir / name);
  }
  // These hold readable text, unlike the blank ones above, so one chosen by mistake would show up
  // as an extra "Level 3" record. Without "--ext" the match heeds case, which leaves out
  // photo.PNG.
  for (const char* name : {"photo.PNG", "photo.jpeg", "photo.gif", "notes.txt", "x.png.bak"}) {
    copyFixture("level3.png", dir / name);
  }
  ToolRun run = runTool({dir.path.string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(outputLines(run.out), (std::vector<std::string>{
                                R"({"file":".png","text":"","conf":0.000})",
                                R"({"file":"10.jpg","text":"","conf":0.000})",
                                R"({"file":"9.jpg","text":"","conf":0.000})",
                                R"({"file":"B.png","text":"","conf":0.000})",
                                R"({"file":"a.png","text":"","conf":0.000})",
                            }));
}

// A phone's folder: "--ext" chooses the suffixes, in any case; the files
// are read by their content, whatever the suffix says.
TEST(Folder, ExtChoosesTheSuffixesInAnyCase) {
  TempDir dir;
  copyFixture("level3.jpg", dir / "IMG_0001.JPG");
  copyFixture("level3.jpg", dir / "IMG_0002.jpeg");
  copyFixture("level3.png", dir / "scan.TIFF");  // a PNG under another name
  copyFixture("level3.png", dir / "shot.png");
  writeFile(dir / "notes.txt", "not an image");
  // Each row gives the flags and the files they should choose. The last row mixes upper case, a
  // leading dot and two jobs, and its files still come in name order, not in the order of the
  // suffix list.
  const struct {
    std::vector<std::string> flags;
    std::vector<std::string> files;
  } cases[] = {
      {{}, {"shot.png"}},
      {{"--ext=jpg,jpeg"}, {"IMG_0001.JPG", "IMG_0002.jpeg"}},
      {{"--ext=JPG,.tiff,png", "--jobs=2"}, {"IMG_0001.JPG", "scan.TIFF", "shot.png"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {dir.path.string()};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    ToolRun run = runTool(args);
    EXPECT_EQ(run.status, 0) << describe(c.flags);
    EXPECT_EQ(run.err, "") << describe(c.flags);
    std::vector<Record> records = parseRecords(run.out);
    std::vector<std::string> files;
    for (const Record& record : records) {
      files.push_back(record.file);
      EXPECT_EQ(record.text, "Level 3") << record.file;
    }
    EXPECT_EQ(files, c.files) << describe(c.flags);
  }
  // A format the decoder does not read is refused before anything is read.
  ToolRun heic = runTool({dir.path.string(), "--ext=jpg,HEIC"});
  // A single bad suffix refuses the whole list, though jpg before it is fine. The message gives
  // the suffix in its normal form, so "HEIC" comes back as ".heic".
  EXPECT_EQ(heic.status, 2);
  EXPECT_EQ(heic.out, "");
  EXPECT_EQ(heic.err,
            "brindlow-ocr: --ext: .heic is not a format the decoder reads (png, jpg, jpeg, tif, "
            "tiff, bmp, gif, webp, pnm, pbm, pgm, ppm, jp2)\nusage: brindlow-ocr <folder> "
            "[--digits]\n");
}

TEST(Folder, EmptyOrWithoutImagesPrintsNothing) {
  TempDir dir;
  ToolRun empty = runTool({dir.path.string()});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out + empty.err, "");
  writeFile(dir / "readme.txt", "hello");
  ToolRun none = runTool({dir.path.string(), "--digits"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out + none.err, "");
}

TEST(Folder, UnreadableEntriesStillGetRecords) {
  TempDir dir;
  writeFile(dir / "._shot.png", "\x00\x05\x16\x07 AppleDouble junk");
  writeFile(dir / "empty.png", "");
  writeFile(dir / "text.jpg", "just some text\n");
  // The length is given because the header holds NUL bytes, at which a plain literal would end.
  // The 16 bytes are the 8 of the PNG signature, 4 of the first chunk's length and the 4 letters
  // IHDR, with no chunk data after them.
  writeFile(dir / "truncated.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  fs::create_directory(dir / "set.jpg");
  // A folder with an image suffix gets one empty record under its own name. The readable image in
  // it must not appear, which shows that the tool does not go down into folders.
  copyFixture("level3.png", dir / "set.jpg" / "inside.png");
  // A plain open of a FIFO for reading waits for a writer, and none ever comes here, so a tool
  // that opened it that way would hang instead of failing a check.
  ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  fs::create_symlink(dir / "nowhere.png", dir / "dangling.png");
  // The link's target is its own name, so following it fails with too many levels of links, where
  // the dangling one above fails with a missing file.
  fs::create_symlink("loop.png", dir / "loop.png");
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sockPath = (dir / "socket.png").string();
  // sun_path is a short fixed array. The strict comparison leaves room for the closing NUL, which
  // the zeroed addr supplies, and stops the copy below from running past the end under a long
  // temporary path.
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  std::copy(sockPath.begin(), sockPath.end(), addr.sun_path);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  for (const char* flags : {"", "--lines", "--digits"}) {
    std::vector<std::string> args = {dir.path.string()};
    if (*flags) args.push_back(flags);
    ToolRun run = runTool(args);
    EXPECT_EQ(run.status, 0) << flags;
    EXPECT_EQ(run.err, "") << flags;
    std::vector<std::string> files;
    for (const Record& r : parseRecords(run.out)) {
      files.push_back(r.file);
      EXPECT_EQ(r.text, "") << r.file;
      EXPECT_EQ(r.conf, 0.0) << r.file;
    }
    EXPECT_EQ(files, (std::vector<std::string>{"._shot.png", "dangling.png", "empty.png",
                                               "loop.png", "pipe.png", "set.jpg", "socket.png",
                                               "text.jpg", "truncated.png"}))
        << flags;
  }
  close(sock);
}

TEST(Folder, OddNamesAreCarriedThroughAsJson) {
  TempDir dir;
  const std::string names[] = {"with space.png", "quote\"back\\slash.png", "new\nline.png",
                               "tab\t\x01.png", "caf\xc3\xa9.png"};
  for (const std::string& name : names) copyFixture("blank.png", dir / name);
  // Each byte that is not valid UTF-8 becomes one U+FFFD, so the two here give two in the expected
  // name.
  copyFixture("blank.png", dir / "bad\xff\xfe.png");
  ToolRun run = runTool({dir.path.string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  std::vector<Record> got = parseRecords(run.out);
  ASSERT_EQ(got.size(), 6u);
  std::vector<std::string> files;
  for (const Record& r : got) files.push_back(r.file);
  // Invalid bytes come out as U+FFFD; the rest reads back exactly.
  EXPECT_EQ(files, (std::vector<std::string>{
                       "bad\xef\xbf\xbd\xef\xbf\xbd.png", "caf\xc3\xa9.png", "new\nline.png",
                       "quote\"back\\slash.png", "tab\t\x01.png", "with space.png"}));
}

TEST(Folder, SymlinkToAnImageIsReadLikeTheImage) {
  TempDir dir;
  fs::create_symlink(testdataDir() / "level3.png", dir / "link.png");
  ToolRun run = runTool({dir.path.string()});
  std::vector<Record> got = parseRecords(run.out);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].file, "link.png");
  EXPECT_EQ(got[0].text, "Level 3");
}

// --- reading text in each mode ---

struct TextCase {
  const char* file;
  const char* plain;   // no flag
  const char* lines;   // "--lines"
  // A null pointer means that the mode's text and confidence are not checked for this file; an
  // empty string means that no text must be found.
  const char* digits;  // "--digits"
};

TEST(Recognition, KnownTextInEveryMode) {
  // Rows are matched to records by position, so they must stand in the tool's name order and cover
  // every file it picks from the test data folder. A new image there needs a row here.
  const TextCase cases[] = {
      {"alpha_dark.png", "Level 3", "Level 3", "Level 3"},
      {"alpha_light.png", "Level 3", "Level 3", "Level 3"},
      {"blank.png", "", "", ""},
      {"chinese.png", "你好世界", "你好世界", nullptr},
      {"level3.jpg", "Level 3", "Level 3", "Level 3"},
      {"level3.png", "Level 3", "Level 3", "Level 3"},
      {"two_rows.png", "Level 3 Score", "Score\nLevel 3", "Level 3 Score"},
  };
  const std::pair<const char*, const char* TextCase::*> modes[] = {
      {"", &TextCase::plain}, {"--lines", &TextCase::lines}, {"--digits", &TextCase::digits}};
  for (const auto& [flag, field] : modes) {
    std::vector<std::string> args = {testdataDir().string()};
    if (*flag) args.push_back(flag);
    ToolRun run = runTool(args);
    EXPECT_EQ(run.status, 0) << flag;
    EXPECT_EQ(run.err, "") << flag;
    std::vector<Record> got = parseRecords(run.out);
    // This has to stop the test, since the loop below indexes cases by the number of records.
    ASSERT_EQ(got.size(), std::size(cases)) << flag;
    for (size_t i = 0; i < got.size(); ++i) {
      const TextCase& c = cases[i];
      EXPECT_EQ(got[i].file, c.file) << flag;
      if (c.*field == nullptr) continue;  // English only: Chinese is not expected back
      EXPECT_EQ(got[i].text, c.*field) << flag << " " << c.file;
      if (*(c.*field)) {
        EXPECT_GT(got[i].conf, 0.5) << flag << " " << c.file;
        EXPECT_LE(got[i].conf, 1.0) << flag << " " << c.file;
      } else {
        EXPECT_EQ(got[i].conf, 0.0) << flag << " " << c.file;
      }
    }
  }
}

TEST(Recognition, RecordDoesNotDependOnEarlierImages) {
  TempDir alone;
  copyFixture("two_rows.png", alone / "z.png");
  TempDir after;
  for (const char* fixture : {"chinese.png", "level3.jpg", "alpha_light.png", "two_rows.png"}) {
    copyFixture(fixture, after / (std::string("a_") + fixture));
  }
  copyFixture("two_rows.png", after / "z.png");
  for (const char* flag : {"--lines", "--digits"}) {
    std::vector<std::string> alonePage = outputLines(runTool({alone.path.string(), flag}).out);
    std::vector<std::string> afterPage = outputLines(runTool({after.path.string(), flag}).out);
    ASSERT_EQ(alonePage.size(), 1u);
    // The five sort as a_alpha_light.png, a_chinese.png, a_level3.jpg, a_two_rows.png and z.png,
    // so index 3 is the second copy of the lone page. Its file name differs, hence the comparison
    // from the "text" field on.
    ASSERT_EQ(afterPage.size(), 5u);
    EXPECT_EQ(afterPage.back(), alonePage[0]) << flag;
    // The same image earlier in the batch gives the same record too.
    EXPECT_EQ(afterPage[3].substr(afterPage[3].find(",\"text\"")),
              alonePage[0].substr(alonePage[0].find(",\"text\"")))
        << flag;
  }
}

// --- failures that must not pass for success ---

TEST(Failures, UnwritableOutputExits1) {
  TempDir dir;
  copyFixture("blank.png", dir / "a.png");
  // A write to /dev/full fails with ENOSPC, and one to a closed descriptor with EBADF. The message
  // must carry the system's reason in both cases.
  ToolRun full = runTool({dir.path.string()}, fs::current_path(), Stdout::kDevFull);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "brindlow-ocr: cannot write output: No space left on device\n");
  ToolRun closed = runTool({dir.path.string()}, fs::current_path(), Stdout::kClosed);
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.err, "brindlow-ocr: cannot write output: Bad file descriptor\n");
  // Nothing to write is no failure.
  TempDir empty;
  ToolRun none = runTool({empty.path.string()}, fs::current_path(), Stdout::kClosed);
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.err, "");
}

// Runs the tool with standard output on `out`, after `prepare` in the child;
// meanwhile `drain` runs here and returns what it read of standard output.
ToolRun runWithStdout(const std::vector<std::string>& args, int out,
                      const std::function<void()>& prepare,
                      const std::function<std::string()>& drain) {
  int errPipe[2];
  if (pipe(errPipe) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    // Running this after the fork keeps its changes out of the test process. Resource limits and
    // ignored signals outlast execv, so the tool starts with them.
    prepare();
    dup2(open("/dev/null", O_RDONLY), 0);
    dup2(out, 1);
    dup2(errPipe[1], 2);
    // Leaves the tool with descriptors 0 to 2 alone. Otherwise it would inherit stray ends of the
    // pipes, among them the reading end of its own standard output.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    std::vector<char*> argv = {const_cast<char*>(toolBinary())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(toolBinary(), argv.data());
    // Reached only if execv fails. _exit ends the child without running the test program's exit
    // handlers or flushing its copied buffers, and 127 then shows up as the run's status.
    _exit(127);
  }
  // This function takes over `out` and closes it. Were the parent to keep either writing end open,
  // drain and the loop below would never see the end of their pipes.
  close(out);
  close(errPipe[1]);
  ToolRun run;
  // Standard output is drained first, since a tool blocked on a full pipe would not exit. Its
  // messages wait in the other pipe meanwhile, so they must be short enough to fit there.
  run.out = drain();
  char buffer[4096];
  for (ssize_t n; (n = read(errPipe[0], buffer, sizeof buffer)) > 0;) run.err.append(buffer, n);
  close(errPipe[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // A death by signal is given as 128 plus its number, as shells do: SIGABRT, 6, gives 134.
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return run;
}

// Empty images under long names: records that come fast and add up.
std::vector<std::string> fillWithLongNames(const fs::path& dir, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    // Counting from 1000 keeps the numbers at four digits, so creation order is also the tool's
    // name order and callers can compare by index. Each name is 4 + 200 + 4 = 208 bytes.
    names.push_back(std::to_string(1000 + i) + std::string(200, 'x') + ".png");
    writeFile(dir / names.back(), "");
  }
  return names;
}

// A full disk (here the file size limit, with SIGXFSZ ignored as a shell
// may leave it): the file ends with the last whole record, and the run stops
// at the record that did not fit.
TEST(Failures, FileThatFillsEndsWithAWholeRecord) {
  TempDir dir;
  std::vector<std::string> names = fillWithLongNames(dir.path, 300);
  TempDir outDir;
  for (const char* jobs : {"", "--jobs=4"}) {
    fs::path outPath = outDir / "out.jsonl";
    // The second round reuses the path, so O_TRUNC is needed to clear the first round's records.
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(out, 0);
    ToolRun run = runWithStdout(
        {dir.path.string(), jobs}, out,
        [] {
          // By default SIGXFSZ would kill the tool at the limit. Ignored, it lets the write fail
          // with EFBIG, the "File too large" expected below.
          signal(SIGXFSZ, SIG_IGN);
          rlimit limit = {20000, 20000};
          setrlimit(RLIMIT_FSIZE, &limit);
        },
        [] { return std::string(); });
    EXPECT_EQ(run.status, 1) << jobs;
    EXPECT_EQ(run.err, "brindlow-ocr: cannot write output: File too large\n") << jobs;
    std::ifstream file(outPath, std::ios::binary);
    std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<Record> got = parseRecords(written);
    // A record here takes 243 bytes with its line feed, so 82 of them, 19926 bytes, fit under the
    // limit of 20000 and the 83rd does not. A file more than 300 bytes short would mean the run
    // stopped too early.
    EXPECT_GT(written.size(), 20000u - 300) << jobs;
    ASSERT_LT(got.size(), names.size()) << jobs;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].file, names[i]) << jobs;
  }
}

// A reader that stalls on a non-blocking pipe is waited for, not taken for
// a failure, and gets every record.
TEST(Failures, StalledNonBlockingReaderGetsEveryRecord) {
  TempDir dir;
  std::vector<std::string> names = fillWithLongNames(dir.path, 300);
  for (const char* jobs : {"", "--jobs=4"}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // 300 records come to some 72900 bytes, far more than this small pipe holds, so the tool meets
    // a full pipe while the reader sleeps. The non-blocking flag belongs to the writing end, which
    // the child shares; the reading end still blocks.
    fcntl(fds[1], F_SETPIPE_SZ, 4096);
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    ToolRun run = runWithStdout({dir.path.string(), jobs}, fds[1], [] {}, [&] {
      usleep(300 * 1000);
      std::string out;
      char buffer[512];
      // Ends when the tool exits, as runWithStdout has by then closed the parent's copy of the
      // writing end.
      for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
      close(fds[0]);
      return out;
    });
    EXPECT_EQ(run.status, 0) << jobs;
    EXPECT_EQ(run.err, "") << jobs;
    std::vector<Record> got = parseRecords(run.out);
    ASSERT_EQ(got.size(), names.size()) << jobs;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].file, names[i]) << jobs;
  }
}

TEST(Failures, MissingLanguageDataExits1WithoutRecords) {
  TempDir dir;
  copyFixture("level3.png", dir / "a.png");
  // This binary stands in for the tool and finds no language data. The message names what the mode
  // asks for: both languages without a flag, English alone with "--digits".
  ToolRun run = runTool({dir.path.string()}, fs::current_path(), Stdout::kPipe,
                    BRINDLOW_NODATA_BINARY);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "brindlow-ocr: cannot load language data: chi_sim+eng\n");
  ToolRun digits = runTool({dir.path.string(), "--digits"}, fs::current_path(), Stdout::kPipe,
                       BRINDLOW_NODATA_BINARY);
  EXPECT_EQ(digits.status, 1);
  EXPECT_EQ(digits.err, "brindlow-ocr: cannot load language data: eng\n");
  // No image, no engine: an empty folder is still a finished batch.
  TempDir empty;
  ToolRun none = runTool({empty.path.string()}, fs::current_path(), Stdout::kPipe,
                     BRINDLOW_NODATA_BINARY);
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out + none.err, "");
}

}  // namespace
}  // namespace test
}  // namespace brindlow
