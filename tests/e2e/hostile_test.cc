// Hostile folders, end to end: every odd, broken, oversized or impossible
// entry still gets its one record, the batch goes on, the status is 0 and
// standard error stays empty, in every mode.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/hostile_corpus.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace brindlow {
namespace test {
namespace {

const char kCleanText[] = "Level 3";

fs::path fixture(const std::string& name) { return testdataDir() / name; }

struct Expected {
  std::string file;
  const char* text = nullptr;  // null: any text
};

// The run ended well and wrote exactly the expected records, in order.
void expectBatch(const ToolRun& result, const std::vector<Expected>& expected,
                 const std::string& context) {
  SCOPED_TRACE(context);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  std::vector<Record> records = parseRecords(result.out);
  ASSERT_EQ(records.size(), expected.size());
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_GE(records[i].conf, 0.0) << records[i].file;
    EXPECT_LE(records[i].conf, 1.0) << records[i].file;
    EXPECT_EQ(records[i].file, expected[i].file) << "record " << i;
    if (!expected[i].text) continue;
    EXPECT_EQ(records[i].text, expected[i].text) << records[i].file;
    if (!*expected[i].text) {
      EXPECT_EQ(records[i].conf, 0.0) << records[i].file;
    }
  }
}

std::vector<Expected> sortedByName(std::vector<Expected> expected) {
  std::sort(expected.begin(), expected.end(),
            [](const Expected& a, const Expected& b) { return a.file < b.file; });
  return expected;
}

// A folder of corpus files; the names are plain ASCII, so the records come
// in byte order.
std::vector<Expected> writeCorpus(const fs::path& dir, const std::vector<CorpusFile>& files) {
  std::vector<Expected> expected;
  for (const CorpusFile& f : files) {
    writeFile(dir / f.name, f.bytes);
    expected.push_back({f.name, f.text});
  }
  return sortedByName(expected);
}

class Hostile : public testing::TestWithParam<std::vector<std::string>> {};

INSTANTIATE_TEST_SUITE_P(Modes, Hostile, testing::ValuesIn(modeFlagSets()),
                         [](const testing::TestParamInfo<std::vector<std::string>>& info) {
                           std::string name = "plain";
                           for (const std::string& flag : info.param) {
                             name += "_";
                             for (char c : flag) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

TEST_P(Hostile, FormatsLayoutsAndNonImages) {
  TempDir dir;
  std::vector<Expected> expected =
      writeCorpus(dir.path, formatCases(fixture("level3.png").string(), kCleanText));
  expectBatch(runOn(dir.path, GetParam()), expected, describe(GetParam()));
}

TEST_P(Hostile, OversizedHeadersAreRefusedBeforeDecoding) {
  TempDir dir;
  std::vector<Expected> expected = writeCorpus(dir.path, sizeCases());
  expectBatch(runOn(dir.path, GetParam()), expected, describe(GetParam()));
}

// The detector's view of an image far taller than wide was once brought to
// no width at all, and the image reported as an engine crash: every such
// image is read, so its record gives no reason.
TEST_P(Hostile, VeryThinTallImagesAreRead) {
  TempDir dir;
  std::vector<Expected> expected = writeCorpus(dir.path, thinTallCases());
  std::vector<std::string> flags = GetParam();
  flags.push_back("--why");
  const ToolRun run = runOn(dir.path, flags);
  SCOPED_TRACE(describe(flags));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = outputLines(run.out);
  ASSERT_EQ(lines.size(), expected.size()) << run.out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const nlohmann::json record = nlohmann::json::parse(lines[i], nullptr, false);
    ASSERT_TRUE(record.is_object()) << lines[i];
    EXPECT_EQ(record.value("file", ""), expected[i].file);
    EXPECT_FALSE(record.contains("error")) << lines[i];
    if (expected[i].text) {
      EXPECT_EQ(record.value("text", "?"), expected[i].text) << lines[i];
    }
  }
}

// Scattered dots (a 200 x 200 fixture in tests/hostile, 3% black): the engine finds tiny
// "lines" in them, and reading those again on their own used to leak in the
// engine's thresholding; the sanitizer run's leak check is what sees that.
// Only the modes with the Chinese reread.
TEST(HostileNoise, ScatteredDotsEndWell) {
  TempDir dir;
  fs::copy_file(fs::path(BRINDLOW_HOSTILE_FIXTURES) / "scattered_dots.png", dir / "dots.png");
  copyFixture("level3.png", dir / "level3.png");
  for (const std::vector<std::string>& flags :
       std::vector<std::vector<std::string>>{{}, {"--lines", "--jobs=2"}}) {
    expectBatch(runOn(dir.path, flags), {{"dots.png", nullptr}, {"level3.png", kCleanText}},
                describe(flags));
  }
}

struct Damage {
  const char* name;
  bool jpeg;
  bool flip;
  uint32_t seed;
};

const Damage kDamage[] = {
    {"truncated_png", false, false, 1001},
    {"truncated_jpg", true, false, 1002},
    {"flipped_png", false, true, 1003},
    {"flipped_jpg", true, true, 1004},
};

// 200 damaged copies of each kind in one folder, so that one run of the
// tool covers them all; a clean copy last shows the batch is still reading.
TEST_P(Hostile, TruncatedAndBitFlippedImages) {
  const std::string clean = fixture("level3.png").string();
  for (const Damage& damage : kDamage) {
    TempDir dir;
    const std::string bytes = damage.jpeg ? cleanJpeg(clean) : cleanPng(clean);
    const std::vector<std::string> copies = damage.flip ? bitFlippedCopies(bytes, 200, damage.seed)
                                                        : truncatedCopies(bytes, 200, damage.seed);
    const char* suffix = damage.jpeg ? ".jpg" : ".png";
    std::vector<Expected> expected;
    for (size_t i = 0; i < copies.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "%03zu%s", i, suffix);
      writeFile(dir.path / name, copies[i]);
      expected.push_back({name, nullptr});
    }
    writeFile(dir.path / (std::string("zz_clean") + suffix), bytes);
    expected.push_back({std::string("zz_clean") + suffix, kCleanText});
    expectBatch(runOn(dir.path, GetParam()), expected,
                std::string(damage.name) + " " + describe(GetParam()));
  }
}

// Entries that are not regular files, or lead nowhere.
TEST_P(Hostile, EntriesThatAreNoImageFiles) {
  TempDir dir;
  const fs::path& d = dir.path;
  fs::create_symlink("a.png", d / "a.png");  // a link to itself
  fs::create_symlink("loop2.png", d / "loop1.png");
  fs::create_symlink("loop1.png", d / "loop2.png");
  fs::create_symlink(d / "nowhere.png", d / "dangling.png");
  fs::create_symlink("/dev/zero", d / "device.png");
  fs::create_symlink(d, d / "parent.png");
  ASSERT_EQ(mkfifo((d / "fifo.png").c_str(), 0644), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sockPath = (d / "socket.png").string();
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  std::copy(sockPath.begin(), sockPath.end(), addr.sun_path);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  fs::create_directory(d / "set.jpg");
  fs::copy_file(fixture("level3.png"), d / "set.jpg" / "inside.png");
  fs::copy_file(fixture("level3.png"), d / "z.png");

  std::vector<Expected> expected = sortedByName({
      {"a.png", ""}, {"loop1.png", ""}, {"loop2.png", ""}, {"dangling.png", ""},
      {"device.png", ""}, {"parent.png", ""}, {"fifo.png", ""}, {"socket.png", ""},
      {"set.jpg", ""}, {"z.png", kCleanText},
  });
  expectBatch(runOn(d, GetParam()), expected, describe(GetParam()));
  close(sock);
}

// Names the JSON must carry: every one reads back exactly, except that each
// invalid UTF-8 sequence comes back as U+FFFD.
TEST_P(Hostile, NamesThatNeedEscaping) {
  const std::string fffd = "\xef\xbf\xbd";
  const std::pair<std::string, std::string> names[] = {
      {"with space.png", "with space.png"},
      {" leading and trailing .png", " leading and trailing .png"},
      {"\"quoted\".png", "\"quoted\".png"},
      {"'single'.png", "'single'.png"},
      {"back\\slash.png", "back\\slash.png"},
      {"new\nline.png", "new\nline.png"},
      {"cr\rlf.png", "cr\rlf.png"},
      {"control\x01\x02\x1b\x1f\x7f.png", "control\x01\x02\x1b\x1f\x7f.png"},
      {"tab\there.png", "tab\there.png"},
      {"\xe2\x80\xa8separator.png", "\xe2\x80\xa8separator.png"},
      {"\xe6\x96\x87\xe5\xad\x97.png", "\xe6\x96\x87\xe5\xad\x97.png"},
      {"bad\xff.png", "bad" + fffd + ".png"},
      {"lone\x80.png", "lone" + fffd + ".png"},
      {"cut\xe6\x96.png", "cut" + fffd + ".png"},
      {"overlong\xc0\xaf.png", "overlong" + fffd + fffd + ".png"},
  };
  TempDir dir;
  std::vector<std::pair<std::string, std::string>> sorted(std::begin(names), std::end(names));
  for (const auto& [raw, shown] : sorted) {
    fs::copy_file(fixture("level3.png"), dir.path / raw);
  }
  // The records come in byte order of the names as listed.
  std::sort(sorted.begin(), sorted.end());
  std::vector<Expected> expected;
  for (const auto& [raw, shown] : sorted) expected.push_back({shown, kCleanText});
  expectBatch(runOn(dir.path, GetParam()), expected, describe(GetParam()));
}

// A reader that goes away after the first line ("| head -n 1"): the tool
// ends quietly by SIGPIPE, as command-line tools do, and does not hang.
TEST(HostileOutput, ReaderThatGoesAwayEndsTheRunQuietly) {
  TempDir dir;
  // More records than the output buffer holds, so writes happen mid-batch.
  for (int i = 0; i < 400; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d", i);
    writeFile(dir.path / (std::string(name) + std::string(200, 'x') + ".png"), "");
  }
  int outPipe[2], errPipe[2];
  ASSERT_EQ(pipe(outPipe), 0);
  ASSERT_EQ(pipe(errPipe), 0);
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    for (int fd = 3; fd < 256; ++fd) close(fd);
    execl(toolBinary(), toolBinary(), dir.path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  std::string first;
  char c;
  while (read(outPipe[0], &c, 1) == 1 && c != '\n') first += c;
  close(outPipe[0]);
  std::string err;
  char buffer[4096];
  for (ssize_t n; (n = read(errPipe[0], buffer, sizeof buffer)) > 0;) err.append(buffer, n);
  close(errPipe[0]);
  int wstatus = 0;
  ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
  EXPECT_EQ(first.rfind("{\"file\":\"000", 0), 0u) << first;
  ASSERT_TRUE(WIFSIGNALED(wstatus)) << "exit status " << WEXITSTATUS(wstatus);
  EXPECT_EQ(WTERMSIG(wstatus), SIGPIPE);
  EXPECT_EQ(err, "");
}

// Runs as nobody, for whom a file without read permission really is
// unreadable; skipped where that user cannot be taken on.
TEST(HostileAccess, UnreadableFileAndFolder) {
  std::vector<std::string> prefix;
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
    prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  }
  std::vector<std::string> probeArgs(prefix.begin() + (prefix.empty() ? 0 : 1), prefix.end());
  probeArgs.push_back(toolBinary());
  ToolRun probe = prefix.empty() ? runTool({})
                                 : runTool(probeArgs, fs::current_path(), Stdout::kPipe,
                                           prefix[0].c_str());
  if (probe.status != 2) GTEST_SKIP() << "the tool cannot be run as an unprivileged user";

  TempDir dir;
  chmod(dir.path.c_str(), 0755);  // listable by the unprivileged user
  fs::copy_file(fixture("level3.png"), dir.path / "locked.png");
  fs::copy_file(fixture("level3.png"), dir.path / "open.png");
  chmod((dir.path / "locked.png").c_str(), 0);
  chmod((dir.path / "open.png").c_str(), 0644);
  fs::create_directory(dir.path / "closed");
  fs::copy_file(fixture("level3.png"), dir.path / "closed" / "inside.png");
  chmod((dir.path / "closed").c_str(), 0);
  for (const std::vector<std::string>& flags : modeFlagSets()) {
    expectBatch(runOn(dir.path, flags, prefix), {{"locked.png", ""}, {"open.png", kCleanText}},
                describe(flags));
    // A folder that cannot be listed is an error, not an empty batch.
    ToolRun closed = runOn(dir.path / "closed", flags, prefix);
    EXPECT_EQ(closed.status, 1) << "closed " << describe(flags);
    EXPECT_EQ(closed.out, "") << "closed " << describe(flags);
    EXPECT_EQ(closed.err, "brindlow-ocr: cannot read folder: " + (dir.path / "closed").string() +
                              ": Permission denied\n")
        << "closed " << describe(flags);
  }
}

}  // namespace
}  // namespace test
}  // namespace brindlow
