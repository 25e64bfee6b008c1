// End to end: the members a record gains on request: "--boxes" (the lines
// behind the text, with their boxes) and "--why" (the reason of an image
// not read).
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/hostile_corpus.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace brindlow {
namespace test {
namespace {

std::vector<nlohmann::json> parsedLines(const std::string& out) {
  std::vector<nlohmann::json> records;
  for (const std::string& line : outputLines(out)) records.push_back(nlohmann::json::parse(line));
  return records;
}

struct Bounds {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
};

// The bounds of the dark marks of the image at `path`: the pixels darker
// than halfway between its darkest and lightest grey.
Bounds inkBounds(const fs::path& path, int* width, int* height) {
  Bounds bounds;
  PIX* pix = pixRead(path.c_str());
  if (!pix) {
    ADD_FAILURE() << "cannot read " << path;
    return bounds;
  }
  PIX* grey = pixConvertTo8(pix, 0);
  *width = pixGetWidth(grey);
  *height = pixGetHeight(grey);
  l_int32 darkest = 255, lightest = 0;
  for (int y = 0; y < *height; ++y) {
    for (int x = 0; x < *width; ++x) {
      l_uint32 v = 0;
      pixGetPixel(grey, x, y, &v);
      darkest = std::min<l_int32>(darkest, v);
      lightest = std::max<l_int32>(lightest, v);
    }
  }
  bounds = {*width, *height, 0, 0};
  for (int y = 0; y < *height; ++y) {
    for (int x = 0; x < *width; ++x) {
      l_uint32 v = 0;
      pixGetPixel(grey, x, y, &v);
      if (static_cast<l_int32>(v) * 2 >= darkest + lightest) continue;
      bounds.left = std::min(bounds.left, x);
      bounds.top = std::min(bounds.top, y);
      bounds.right = std::max(bounds.right, x + 1);
      bounds.bottom = std::max(bounds.bottom, y + 1);
    }
  }
  pixDestroy(&grey);
  pixDestroy(&pix);
  return bounds;
}

// "--boxes": the lines are those the text was joined from, in both modes
// and with workers, and their boxes (in pixels of the stored image, whatever
// scale the image was read at) cover the ink of the image, tightly.
TEST(Boxes, LinesJoinToTheTextAndTheirBoxesHoldTheInk) {
  const struct {
    fs::path image;
    size_t lines;
  } cases[] = {
      {testdataDir() / "level3.png", 1},
      {testdataDir() / "two_rows.png", 2},
      {testdataDir() / "chinese.png", 1},
      {fs::path(BRINDLOW_HARD_CASES) / "small_text.png", 1},  // read scaled up
      {fs::path(BRINDLOW_HARD_CASES) / "label_value.png", 2},
  };
  const struct {
    std::vector<std::string> flags;
    const char* separator;
  } modes[] = {{{"--boxes"}, " "}, {{"--boxes", "--lines", "--jobs=2"}, "\n"}};
  for (const auto& c : cases) {
    TempDir dir;
    fs::copy_file(c.image, dir / c.image.filename());
    int width = 0, height = 0;
    const Bounds ink = inkBounds(c.image, &width, &height);
    for (const auto& mode : modes) {
      const std::string label = c.image.filename().string() + " " + describe(mode.flags);
      ToolRun run = runOn(dir.path, mode.flags);
      ASSERT_EQ(run.status, 0) << label;
      EXPECT_EQ(run.err, "") << label;
      std::vector<nlohmann::json> records = parsedLines(run.out);
      ASSERT_EQ(records.size(), 1u) << label;
      const nlohmann::json& record = records[0];
      ASSERT_TRUE(record["lines"].is_array()) << label;
      const nlohmann::json& lines = record["lines"];
      ASSERT_EQ(lines.size(), c.lines) << label << ": " << run.out;
      std::vector<std::string> keys;
      for (const auto& member : record.items()) keys.push_back(member.key());
      EXPECT_EQ(keys, (std::vector<std::string>{"conf", "file", "lines", "text"})) << label;
      EXPECT_EQ(run.out.find(",\"lines\":["), run.out.find("\"conf\":") + 12) << label;

      std::string joined;
      double confSum = 0;
      Bounds covered = {width, height, 0, 0};
      for (size_t i = 0; i < lines.size(); ++i) {
        const nlohmann::json& line = lines[i];
        if (i > 0) joined += mode.separator;
        joined += line["text"].get<std::string>();
        confSum += line["conf"].get<double>();
        const std::vector<int> box = line["box"].get<std::vector<int>>();
        ASSERT_EQ(box.size(), 4u) << label;
        EXPECT_GE(box[0], 0) << label;
        EXPECT_GE(box[1], 0) << label;
        EXPECT_GT(box[2], 0) << label;
        EXPECT_GT(box[3], 0) << label;
        EXPECT_LE(box[0] + box[2], width) << label;
        EXPECT_LE(box[1] + box[3], height) << label;
        covered.left = std::min(covered.left, box[0]);
        covered.top = std::min(covered.top, box[1]);
        covered.right = std::max(covered.right, box[0] + box[2]);
        covered.bottom = std::max(covered.bottom, box[1] + box[3]);
      }
      EXPECT_EQ(joined, record["text"].get<std::string>()) << label;
      EXPECT_NEAR(confSum / lines.size(), record["conf"].get<double>(), 0.0011) << label;
      // The ink inside, give or take a few pixels; and around it no more
      // than the engine's margin of a line (half the ink's height; the
      // Chinese model's lines are taller than their marks).
      const int slack = 4, margin = std::max(slack, (ink.bottom - ink.top) / 2);
      EXPECT_LE(covered.left, ink.left + slack) << label;
      EXPECT_LE(covered.top, ink.top + slack) << label;
      EXPECT_GE(covered.right, ink.right - slack) << label;
      EXPECT_GE(covered.bottom, ink.bottom - slack) << label;
      EXPECT_GE(covered.left, ink.left - margin) << label;
      EXPECT_GE(covered.top, ink.top - margin) << label;
      EXPECT_LE(covered.right, ink.right + margin) << label;
      EXPECT_LE(covered.bottom, ink.bottom + margin) << label;
    }
  }
}

// An image not read, or one without text, has no lines; without the flag
// the record is as it always was.
TEST(Boxes, NoTextNoLinesAndNoFlagNoMember) {
  TempDir dir;
  copyFixture("blank.png", dir / "a.png");
  writeFile(dir / "b.png", "not an image");
  copyFixture("level3.png", dir / "c.png");
  ToolRun boxes = runOn(dir.path, {"--boxes"});
  ASSERT_EQ(boxes.status, 0);
  std::vector<std::string> lines = outputLines(boxes.out);
  ASSERT_EQ(lines.size(), 3u) << boxes.out;
  EXPECT_EQ(lines[0], R"({"file":"a.png","text":"","conf":0.000,"lines":[]})");
  EXPECT_EQ(lines[1], R"({"file":"b.png","text":"","conf":0.000,"lines":[]})");
  ToolRun plain = runOn(dir.path, {});
  EXPECT_EQ(parseRecords(plain.out).size(), 3u);  // exactly file, text and conf
  EXPECT_EQ(plain.out.find("lines"), std::string::npos);
}

// "--output" with "--resume": records with lines are taken up where a run
// stopped; a file of the other shape does not continue the run.
TEST(Boxes, ResumeTakesUpRecordsWithLines) {
  TempDir dir;
  fs::create_directory(dir / "shots");
  for (const char* name : {"a.png", "b.png", "c.png"}) copyFixture("two_rows.png", dir / "shots" / name);
  const std::string whole = runOn(dir / "shots", {"--boxes"}).out;
  const std::string plain = runOn(dir / "shots", {}).out;
  ASSERT_EQ(outputLines(whole).size(), 3u);
  const size_t firstEnd = whole.find('\n') + 1;
  // One whole record and half of the next, as a kill leaves it.
  writeFile(dir / "out.jsonl", whole.substr(0, firstEnd + 20));
  ToolRun resumed = runTool({"shots", "--boxes", "--output=out.jsonl", "--resume", "--jobs=2"},
                            dir.path);
  EXPECT_EQ(resumed.status, 0);
  EXPECT_EQ(resumed.err, "");
  EXPECT_EQ(readFile(dir / "out.jsonl"), whole);

  const struct {
    std::string file;
    std::vector<std::string> flags;
  } mismatched[] = {
      {plain.substr(0, plain.find('\n') + 1), {"--boxes"}},
      {whole.substr(0, firstEnd), {}},
  };
  for (const auto& m : mismatched) {
    writeFile(dir / "out.jsonl", m.file);
    std::vector<std::string> args = {"shots", "--output=out.jsonl", "--resume"};
    args.insert(args.end(), m.flags.begin(), m.flags.end());
    ToolRun r = runTool(args, dir.path);
    EXPECT_EQ(r.status, 1) << describe(m.flags);
    EXPECT_EQ(r.err, "brindlow-ocr: out.jsonl does not continue this run\n") << describe(m.flags);
    EXPECT_EQ(readFile(dir / "out.jsonl"), m.file) << describe(m.flags);
  }
}

// The "error" of each record of `out`, in order ("-" for none).
std::vector<std::string> errorsOf(const std::string& out) {
  std::vector<std::string> errors;
  for (const nlohmann::json& record : parsedLines(out)) {
    errors.push_back(record.contains("error") ? record["error"].get<std::string>() : "-");
    EXPECT_EQ(record["text"], record.contains("error") ? "" : record["text"]) << record;
  }
  return errors;
}

// "--why": each kind of file that is not read says why, in a folder and in
// a list, with workers too; an image that was read, a blank one too, says
// nothing; without the flag no record has "error".
TEST(Why, EachFileNotReadSaysWhy) {
  TempDir dir;
  const std::string jpeg = readFile(testdataDir() / "level3.jpg");
  copyFixture("blank.png", dir / "blank.png");
  writeFile(dir / "cut.jpg", jpeg.substr(0, jpeg.size() / 3));
  writeFile(dir / "empty.png", "");
  fs::create_directory(dir / "folder.png");
  writeFile(dir / "notes.png", "not an image");
  copyFixture("level3.png", dir / "ok.png");
  const std::vector<std::string> folderErrors = {
      "-", "truncated or damaged", "not an image: an empty file", "not a regular file: a folder",
      "not an image", "-"};
  writeFile(dir / "list", "missing.png\nok.png\r\nok.png/x.png\nok.png\nfolder.png\n");
  const std::vector<std::string> listErrors = {
      "not found", "not found: the path ends in a carriage return", "not found: Not a directory",
      "-", "not a regular file: a folder"};
  for (const std::vector<std::string>& flags :
       {std::vector<std::string>{"--why"}, {"--why", "--jobs=3", "--lines", "--boxes"}}) {
    ToolRun folder = runOn(dir.path, flags);
    EXPECT_EQ(folder.status, 0) << describe(flags);
    EXPECT_EQ(folder.err, "") << describe(flags);
    EXPECT_EQ(errorsOf(folder.out), folderErrors) << describe(flags);
    std::vector<std::string> args = {"--files-from=list"};
    args.insert(args.end(), flags.begin(), flags.end());
    ToolRun list = runTool(args, dir.path);
    EXPECT_EQ(list.status, 0) << describe(flags);
    EXPECT_EQ(errorsOf(list.out), listErrors) << describe(flags);
  }
  // "error" is the last member.
  ToolRun boxes = runOn(dir.path, {"--why", "--boxes"});
  EXPECT_NE(boxes.out.find(R"({"file":"notes.png","text":"","conf":0.000,"lines":[],"error":"not an image"})"),
            std::string::npos) << boxes.out;
  EXPECT_EQ(runOn(dir.path, {}).out.find("error"), std::string::npos);
}

// Headers past the size limits, in every format the decoder knows, are too
// large; the image exactly at the budget is read. The files are headers
// alone: where the decoder refuses one before its size is known (a BMP past
// its own limits, a GIF whose big frame is cut off) it is damaged.
TEST(Why, ImagesPastTheLimitsAreTooLarge) {
  TempDir dir;
  std::vector<std::string> names;
  for (const CorpusFile& file : sizeCases()) {
    writeFile(dir / file.name, file.bytes);
    names.push_back(file.name);
  }
  std::sort(names.begin(), names.end());
  ToolRun run = runOn(dir.path, {"--why", "--jobs=4"});
  ASSERT_EQ(run.status, 0);
  std::vector<std::string> errors = errorsOf(run.out);
  ASSERT_EQ(errors.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const std::vector<std::string> damaged = {"bomb_bmp.png", "bomb_bmp_negative.png",
                                              "bomb_gif_frame.png", "bomb_gif_later_frame.png"};
    if (names[i] == "at_budget.png") {
      EXPECT_EQ(errors[i], "-");
    } else if (std::find(damaged.begin(), damaged.end(), names[i]) != damaged.end()) {
      EXPECT_EQ(errors[i], "truncated or damaged") << names[i];
    } else {
      EXPECT_EQ(errors[i].rfind("too large", 0), 0u) << names[i] << ": " << errors[i];
    }
  }
}

// The worker's ends: the engine crashing on an image (a signal to the
// worker while it reads the slow page), and an image past the time limit.
TEST(Why, EngineCrashAndOutOfTime) {
  const struct {
    std::vector<std::string> flags;
    int crash;  // the signal the worker on b.png gets, or 0
    const char* error;
  } cases[] = {
      {{"--why", "--time-limit=0"}, SIGABRT, "engine crash: Aborted"},
#ifndef BRINDLOW_SANITIZED_TOOL  // its runtime takes SIGSEGV for a report of its own
      {{"--why", "--time-limit=0", "--jobs=2"}, SIGSEGV, "engine crash: Segmentation fault"},
#endif
      {{"--why", "--time-limit=1", "--jobs=2"}, 0, "out of time"},
  };
  TempDir dir;
  copyFixture("level3.png", dir / "a.png");
  writeFile(dir / "b.png", tiledTextPng((testdataDir() / "level3.png").string(), 4000, 3000));
  for (const auto& c : cases) {
    std::vector<std::string> args = {dir.path.string()};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const ToolRun run = c.crash ? runCrashingAWorker(args, 1, c.crash) : runTool(args);
    EXPECT_EQ(run.status, 0) << c.error;
    EXPECT_EQ(run.err, "") << c.error;
    EXPECT_EQ(errorsOf(run.out), (std::vector<std::string>{"-", c.error}));
  }
}

// A file the user may not read, as an unprivileged user; skipped where
// that user cannot be taken on.
TEST(Why, PermissionDenied) {
  std::vector<std::string> prefix;
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
    prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  }
  TempDir dir;
  chmod(dir.path.c_str(), 0755);
  copyFixture("level3.png", dir / "locked.png");
  chmod((dir / "locked.png").c_str(), 0);
  ToolRun run = runOn(dir.path, {"--why"}, prefix);
  if (run.status != 0) GTEST_SKIP() << "the tool cannot be run as an unprivileged user";
  EXPECT_EQ(errorsOf(run.out), std::vector<std::string>{"permission denied"});
}

// "--output" with "--resume" takes up records with and without "error".
TEST(Why, ResumeTakesUpRecordsWithErrors) {
  TempDir dir;
  fs::create_directory(dir / "shots");
  writeFile(dir / "shots" / "a.png", "not an image");
  copyFixture("level3.png", dir / "shots" / "b.png");
  writeFile(dir / "shots" / "c.png", "");
  const std::string whole = runOn(dir / "shots", {"--why"}).out;
  ASSERT_EQ(errorsOf(whole), (std::vector<std::string>{"not an image", "-", "not an image: an empty file"}));
  for (size_t kept : {1, 2}) {
    size_t end = 0;
    for (size_t i = 0; i < kept; ++i) end = whole.find('\n', end) + 1;
    writeFile(dir / "out.jsonl", whole.substr(0, end));
    ToolRun r = runTool({"shots", "--why", "--output=out.jsonl", "--resume"}, dir.path);
    EXPECT_EQ(r.status, 0) << kept;
    EXPECT_EQ(r.err, "") << kept;
    EXPECT_EQ(readFile(dir / "out.jsonl"), whole) << kept;
  }
}

}  // namespace
}  // namespace test
}  // namespace brindlow
