// What the first argument reads besides a folder, end to end: a regular
// file read alone, as a list of that one path reads it, and with
// "--recursive" the folder's whole tree, in path order, with the flags that
// cut, order and resume a folder's inputs.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace brindlow {
namespace test {
namespace {

const char kText[] = "Level 3";

std::vector<std::string> filesOf(const std::string& out) {
  std::vector<std::string> files;
  for (const Record& record : parseRecords(out)) files.push_back(record.file);
  return files;
}

// --- a file in the folder's place ---

TEST(OneFile, IsReadAsAListOfItsOnePathReadsIt) {
  TempDir dir;
  fs::create_directory(dir / "shots");
  copyFixture("level3.png", dir / "shots" / "Shot.PNG");  // no suffix a folder's listing takes
  fs::create_symlink("Shot.PNG", dir / "shots" / "link.png");
  writeFile(dir / "shots" / "notes.png", "not an image");
  writeFile(dir / "list", "shots/Shot.PNG\n");
  const struct {
    std::string path;
    std::string text;
  } cases[] = {
      {"shots/Shot.PNG", kText},
      {"./shots/link.png", kText},
      {(dir / "shots" / "Shot.PNG").string(), kText},
      {"shots/notes.png", ""},
  };
  // --ext and --recursive choose among a folder's entries: not here.
  const std::vector<std::vector<std::string>> flagSets = {
      {}, {"--why", "--boxes", "--lines"}, {"--jobs=2", "--ext=jpg", "-r"}};
  for (const auto& c : cases) {
    for (const std::vector<std::string>& flags : flagSets) {
      std::vector<std::string> args = {c.path};
      args.insert(args.end(), flags.begin(), flags.end());
      ToolRun run = runTool(args, dir.path);
      writeFile(dir / "list", c.path + "\n");
      std::vector<std::string> listed = {"--files-from=list"};
      listed.insert(listed.end(), flags.begin(), flags.end());
      listed.erase(std::remove(listed.begin(), listed.end(), "-r"), listed.end());
      ToolRun asList = runTool(listed, dir.path);
      EXPECT_EQ(run.status, 0) << c.path << describe(flags);
      EXPECT_EQ(run.err, "") << c.path << describe(flags);
      EXPECT_EQ(run.out, asList.out) << c.path << describe(flags);
      if (flags.empty()) {
        std::vector<Record> records = parseRecords(run.out);
        ASSERT_EQ(records.size(), 1u) << c.path;
        EXPECT_EQ(records[0].file, c.path);
        EXPECT_EQ(records[0].text, c.text) << c.path;
      }
    }
  }
  // Its output file may not be the file itself.
  ToolRun itself = runTool({"shots/Shot.PNG", "--output=shots/Shot.PNG"}, dir.path);
  EXPECT_EQ(itself.status, 1);
  EXPECT_EQ(itself.err, "brindlow-ocr: shots/Shot.PNG is one of the inputs\n");
}

// Only a regular file is read alone: a FIFO there is never opened, and a
// path through a file names no folder, as before.
TEST(OneFile, NothingButARegularFileIsReadAlone) {
  TempDir dir;
  copyFixture("level3.png", dir / "image.png");
  ASSERT_EQ(mkfifo((dir / "fifo.png").c_str(), 0644), 0);
  for (const fs::path& path : {dir / "fifo.png", dir / "image.png" / "below"}) {
    ToolRun run = runTool({path.string()});
    EXPECT_EQ(run.status, 1) << path;
    EXPECT_EQ(run.out, "") << path;
    EXPECT_EQ(run.err, "brindlow-ocr: cannot read folder: " + path.string() + ": Not a directory\n")
        << path;
  }
}

// --- a whole tree ---

// A tree with an image at each depth, a hidden folder, names sorting
// around a folder's name, a folder named like an image, and links that are
// never followed into a folder.
struct Tree {
  Tree() {
    for (const char* folder : {"a", "B", ".hidden", "deep", "deep/er", "sub.png", "empty"}) {
      fs::create_directory(dir / folder);
    }
    for (const char* image : {"a.png", "B/c.png", ".hidden/d.png", "deep/er/est.png",
                              "sub.png/x.png"}) {
      copyFixture("level3.png", dir / image);
    }
    copyFixture("blank.png", dir / "a" / "z.png");
    copyFixture("level3.png", dir / "B" / "IMG_0001.JPG");
    writeFile(dir / "a" / "notes.txt", "");
    fs::create_symlink("../deep", dir / "a" / "link");      // to a folder: not entered
    fs::create_symlink("..", dir / "deep" / "er" / "up.png");  // to a folder, an image's name
  }
  TempDir dir;
};

TEST(Recursive, ReadsTheTreeInPathOrderWithEachPathBelowTheFolder) {
  Tree tree;
  const std::vector<std::string> all = {".hidden/d.png", "B/c.png",         "a/z.png",
                                        "a.png",         "deep/er/est.png", "deep/er/up.png",
                                        "sub.png/x.png"};
  ToolRun run = runOn(tree.dir.path, {"--recursive", "--why"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  std::vector<std::string> lines = outputLines(run.out);
  ASSERT_EQ(lines.size(), all.size()) << run.out;
  for (size_t i = 0; i < all.size(); ++i) {
    const bool link = all[i] == "deep/er/up.png";
    std::string text = link || all[i] == "a/z.png" ? "" : kText;
    std::string tail = link ? ",\"error\":\"not a regular file: a folder\"}" : "}";
    EXPECT_EQ(lines[i].rfind("{\"file\":\"" + all[i] + "\",\"text\":\"" + text + "\",", 0), 0u)
        << lines[i];
    EXPECT_EQ(lines[i].substr(lines[i].size() - tail.size()), tail) << lines[i];
  }
  EXPECT_EQ(filesOf(runOn(tree.dir.path, {"-r"}).out), all);
  // --ext chooses the names in every folder.
  std::vector<std::string> withJpg = all;
  withJpg.insert(withJpg.begin() + 1, "B/IMG_0001.JPG");
  EXPECT_EQ(filesOf(runOn(tree.dir.path, {"-r", "--ext=png,jpg"}).out), withJpg);
  // Without the flag, the folder alone, a sub-folder named like an image
  // getting its empty record, as ever.
  EXPECT_EQ(filesOf(runOn(tree.dir.path, {}).out), (std::vector<std::string>{"a.png", "sub.png"}));
}

TEST(Recursive, WorkersAndShardsGiveTheWholeRunsRecords) {
  Tree tree;
  const std::string whole = runOn(tree.dir.path, {"-r", "--boxes"}).out;
  EXPECT_EQ(runOn(tree.dir.path, {"-r", "--boxes", "--jobs=3"}).out, whole);
  std::string parts;
  for (int k = 0; k < 3; ++k) {
    parts += runOn(tree.dir.path, {"-r", "--boxes", "--shard=" + std::to_string(k) + "/3"}).out;
  }
  EXPECT_EQ(parts, whole);
}

TEST(Recursive, ResumeGoesOnAndTheOutputIsNoInputOfTheTree) {
  Tree tree;
  TempDir out;
  const fs::path part = out / "part.jsonl";
  const std::string whole = runOn(tree.dir.path, {"-r"}).out;
  // A run killed after two records and in the middle of the third.
  const size_t second = whole.find('\n', whole.find('\n') + 1) + 1;
  writeFile(part, whole.substr(0, second + 10));
  ToolRun resumed = runOn(tree.dir.path, {"-r", "--output=" + part.string(), "--resume"});
  EXPECT_EQ(resumed.status, 0);
  EXPECT_EQ(resumed.err, "");
  EXPECT_EQ(readFile(part), whole);
  // A new image name in a folder of the tree would be read by the next
  // listing, and an image of the tree is read by this one: both refused.
  for (const fs::path& output : {tree.dir / "deep" / "er" / "new.png", tree.dir / "a.png"}) {
    ToolRun run = runOn(tree.dir.path, {"-r", "--output=" + output.string()});
    EXPECT_EQ(run.status, 1) << output;
    EXPECT_EQ(run.err, "brindlow-ocr: " + output.string() + " is one of the inputs\n");
  }
  EXPECT_EQ(runOn(tree.dir.path, {"-r", "--output=" + (tree.dir / "a" / "new.txt").string()}).status,
            0);
}

// Runs as nobody, for whom a folder without permissions cannot be listed.
TEST(Recursive, AnUnreadableSubFolderIsReportedLikeAnUnreadableFile) {
  std::vector<std::string> prefix;
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
    prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  }
  Tree tree;
  chmod(tree.dir.path.c_str(), 0755);
  fs::create_directory(tree.dir / "closed");
  copyFixture("level3.png", tree.dir / "closed" / "inside.png");
  chmod((tree.dir / "closed").c_str(), 0);
  for (const char* folder : {"a", "B", ".hidden", "deep", "deep/er", "sub.png", "empty"}) {
    chmod((tree.dir / folder).c_str(), 0755);
  }
  ToolRun why = runOn(tree.dir.path, {"-r", "--why", "--jobs=2"}, prefix);
  ToolRun plain = runOn(tree.dir.path, {"-r"}, prefix);
  chmod((tree.dir / "closed").c_str(), 0755);
  if (why.status == 2 || why.status >= 120) GTEST_SKIP() << "the tool cannot run unprivileged here";
  EXPECT_EQ(why.status, 0);
  EXPECT_EQ(why.err, "");
  EXPECT_NE(why.out.find("\n{\"file\":\"closed\",\"text\":\"\",\"conf\":0.000,"
                         "\"error\":\"permission denied\"}\n{\"file\":\"deep/er/est.png\""),
            std::string::npos)
      << why.out;
  EXPECT_EQ(plain.status, 0);
  std::vector<std::string> files = filesOf(plain.out);
  EXPECT_EQ(files.size(), 8u) << plain.out;
  EXPECT_NE(plain.out.find("{\"file\":\"closed\",\"text\":\"\",\"conf\":0.000}\n"), std::string::npos)
      << plain.out;
}

}  // namespace
}  // namespace test
}  // namespace brindlow
