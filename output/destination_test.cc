/*
 * Runs isRecordOf, prepareDestination and openDestination against real temporary files. The file
 * tests share one pattern: put bytes at a path, prepare, check the bytes on disk, then open and
 * check again, because only the second call may change the file. The helper `prepare` fixes the
 * run at the three inputs of kNames in the default shape, and `record` makes the lines such a run
 * would have left. Each Destination keeps its descriptor, and the lock on it, until the test
 * closes it.
 */
#include "output/destination.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output/record.h"

namespace brindlow {
namespace {

// A unique path with nothing at it: mkstemp picks the name and creates the file, which is removed
// again at once. A test that wants a file there calls put first, and one that wants it absent uses
// the path as it is. The destructor removes whatever the test left; when nothing is there, unlink
// just fails and that is ignored.
struct TempFile {
  TempFile() {
    // An array and not a pointer to a literal, since mkstemp writes the chosen name over the X's.
    char templ[] = "/tmp/brindlow-destination-XXXXXX";
    int fd = ::mkstemp(templ);
    ::close(fd);
    path = templ;
    ::unlink(templ);
  }
  ~TempFile() { ::unlink(path.c_str()); }
  std::string path;
};

// Replaces the whole file, creating it if need be. The stream is a temporary, so it is flushed and
// closed before put returns and the next call sees every byte.
void put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as "", the same as an empty one, so a test that must tell
// absent from empty asks access() instead.
std::string get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The third name holds a byte that is not valid UTF-8. Its record carries U+FFFD in that place,
// and a resume must still match that record with the raw name.
const std::vector<std::string> kNames = {"a.png", "b.png", "c\xff.png"};

// record(0) is {"file":"a.png","text":"text 0","conf":0.500} and a line feed. The line feed is
// what makes it a whole record in FILE.
std::string record(size_t index) { return formatRecord(kNames[index], "text " + std::to_string(index), 0.5f) + "\n"; }

std::string prepare(Destination* d, const std::string& path, bool resume) {
  return prepareDestination(d, path, resume, kNames.size(),
                            [](size_t i) { return kNames[i]; });
}

TEST(IsRecordOf, TheRecordOfThatNameOnly) {
  EXPECT_TRUE(isRecordOf(formatRecord("a.png", "x", 0.5f), "a.png"));
  EXPECT_TRUE(isRecordOf(formatRecord("c\xff.png", "", 0), "c\xff.png"));
  EXPECT_FALSE(isRecordOf(formatRecord("b.png", "x", 0.5f), "a.png"));
  // A name that is only the beginning of the recorded one is no match.
  EXPECT_FALSE(isRecordOf(formatRecord("a.png", "x", 0.5f), "a.pn"));
  EXPECT_FALSE(isRecordOf("{\"file\":\"a.png\",\"text\":\"x\"", "a.png"));  // torn
  EXPECT_FALSE(isRecordOf("{\"file\":\"a.png\",\"text\":\"x\",\"conf\":0.5,\"y\":1}", "a.png"));
  EXPECT_FALSE(isRecordOf("{\"file\":\"a.png\",\"text\":1,\"conf\":0.5}", "a.png"));
  EXPECT_FALSE(isRecordOf("", "a.png"));
}

// A run with "--boxes" takes up only records with lines, and one without
// only records without.
TEST(IsRecordOf, TheMembersOfTheRunsShape) {
  PageResult page;
  page.text = "x";
  // The box is given as left, top, right, bottom, so the record shows it as [1,2,2,2]: left, top,
  // width, height.
  page.lines = {{"x", 0.5f, {1, 2, 3, 4}}};
  const RecordShape plain, boxes{true};
  const std::string withLines = formatRecord("a.png", page, boxes);
  EXPECT_TRUE(isRecordOf(withLines, "a.png", boxes));
  EXPECT_FALSE(isRecordOf(withLines, "a.png", plain));
  EXPECT_FALSE(isRecordOf(formatRecord("a.png", page, plain), "a.png", boxes));
  // A page without lines still writes "lines":[] in this shape, so its record matches too.
  EXPECT_TRUE(isRecordOf(formatRecord("a.png", PageResult{}, boxes), "a.png", boxes));
  // Each of these is complete JSON with a "lines" member of the wrong form: an object for the
  // array, a line without "conf" and "box", a box of three numbers.
  for (const char* torn : {R"({"file":"a.png","text":"x","conf":0.5,"lines":{}})",
                           R"({"file":"a.png","text":"x","conf":0.5,"lines":[{"text":"x"}]})",
                           R"({"file":"a.png","text":"x","conf":0.5,"lines":[{"text":"x","conf":1,"box":[1,2,3]}]})"}) {
    EXPECT_FALSE(isRecordOf(torn, "a.png", boxes)) << torn;
  }
  // With "--why", a record may have an "error" string, and must not without.
  const RecordShape why{false, true};
  const std::string failed = formatRecord("a.png", notRead(Unread::notFound), why);
  EXPECT_TRUE(isRecordOf(failed, "a.png", why));
  // Unlike "lines", "error" may be missing in a shape that asks for it: a page that was read has
  // none.
  EXPECT_TRUE(isRecordOf(formatRecord("a.png", page, why), "a.png", why));
  EXPECT_FALSE(isRecordOf(failed, "a.png", plain));
  EXPECT_FALSE(isRecordOf(R"({"file":"a.png","text":"","conf":0.0,"error":1})", "a.png", why));
}

// What a resume keeps of an earlier FILE, and what it refuses untouched.
TEST(Destination, ResumeKeepsTheRunsWholeRecordsAndCutsATornLine) {
  const struct {
    std::string before;
    bool continues;
    // `done` and `kept` are compared only in the rows that continue the run; in a refused row they
    // are fillers.
    size_t done;
    std::string kept;
  } cases[] = {
      {"", true, 0, ""},
      {record(0), true, 1, record(0)},
      {record(0) + record(1).substr(0, 10), true, 1, record(0)},
      {record(0).substr(0, 5), true, 0, ""},
      {record(0) + record(1) + record(2), true, 3, record(0) + record(1) + record(2)},
      {record(1), false, 0, ""},                          // another selection
      {record(0) + record(2), false, 0, ""},              // one missing
      {record(0) + record(1) + record(2) + record(0), false, 0, ""},  // more than the run
      {record(0) + "\n", false, 0, ""},                   // an empty line is no record
      {"not a record\n", false, 0, ""},
  };
  for (const auto& c : cases) {
    TempFile file;
    put(file.path, c.before);
    Destination d;
    std::string refusal = prepare(&d, file.path, true);
    if (!c.continues) {
      EXPECT_EQ(refusal, "brindlow-ocr: " + file.path + " does not continue this run") << c.before;
      // A refusal must leave every byte, so that the user can still look at the file or resume it
      // with the right inputs.
      EXPECT_EQ(get(file.path), c.before);
      ::close(d.fd);
      continue;
    }
    ASSERT_EQ(refusal, "") << c.before;
    EXPECT_EQ(d.done, c.done) << c.before;
    EXPECT_EQ(get(file.path), c.before) << "changed before it is opened";
    Output out;
    ASSERT_EQ(openDestination(d, &out), "");
    // In the third row FILE is record(0) and the ten bytes {"file":"b of the next one; opening it
    // cuts those ten and leaves record(0).
    EXPECT_EQ(get(file.path), c.kept);
    // Shows where `out` stands after the cut: the next record must land directly behind the kept
    // ones, neither over them nor past a gap.
    ASSERT_EQ(writeRecord(out, "next"), 0);
    EXPECT_EQ(get(file.path), c.kept + "next\n");
    ::close(d.fd);
  }
}

TEST(Destination, WithoutResumeTheFileIsEmptiedOnlyWhenOpened) {
  TempFile file;
  put(file.path, "yesterday\n");
  Destination d;
  ASSERT_EQ(prepare(&d, file.path, false), "");
  EXPECT_EQ(get(file.path), "yesterday\n");
  Output out;
  ASSERT_EQ(openDestination(d, &out), "");
  EXPECT_EQ(get(file.path), "");
  ::close(d.fd);

  TempFile absent;  // made only when opened
  // With resume asked for, a missing file is not refused: there is simply nothing to keep.
  ASSERT_EQ(prepare(&d, absent.path, true), "");
  EXPECT_NE(::access(absent.path.c_str(), F_OK), 0);
  ASSERT_EQ(openDestination(d, &out), "");
  EXPECT_EQ(::access(absent.path.c_str(), F_OK), 0);
  ::close(d.fd);
}

// Both runs live in this one process, which works because an F_OFD_SETLK lock belongs to the open
// file description. A classic fcntl lock belongs to the process, and the second prepare would be
// granted it.
TEST(Destination, OneRunAtATimeHoldsTheFile) {
  TempFile file;
  put(file.path, record(0));
  Destination first, second;
  ASSERT_EQ(prepare(&first, file.path, true), "");
  EXPECT_EQ(prepare(&second, file.path, true), "brindlow-ocr: " + file.path + " is in use by another run");
  ::close(second.fd);
  // Also when the first run made the file.
  TempFile made;
  Destination maker, other;
  Output out;
  // There is no file to lock yet, so this run gets its lock in openDestination, which creates the
  // file.
  ASSERT_EQ(prepare(&maker, made.path, false), "");
  ASSERT_EQ(openDestination(maker, &out), "");
  EXPECT_EQ(prepare(&other, made.path, false), "brindlow-ocr: " + made.path + " is in use by another run");
  ::close(other.fd);
  ::close(maker.fd);
  // Once the first has gone, the file is free.
  ::close(first.fd);
  // Closing the only descriptor of the first run's open file released its lock, so the same
  // Destination can be prepared again, and it now counts the one record.
  ASSERT_EQ(prepare(&second, file.path, true), "");
  EXPECT_EQ(second.done, 1u);
  ::close(second.fd);
}

// The two failures show at different calls. A directory exists and is refused while preparing; a
// path in a missing folder looks like a file not made yet, so only the attempt to create it fails.
TEST(Destination, AFileThatCannotBeOpened) {
  Destination d;
  EXPECT_EQ(prepare(&d, "/proc", false), "brindlow-ocr: cannot open output: /proc: Is a directory");
  ASSERT_EQ(prepare(&d, "/nonexistent-folder/out.jsonl", false), "");
  Output out;
  EXPECT_EQ(openDestination(d, &out),
            "brindlow-ocr: cannot open output: /nonexistent-folder/out.jsonl: No such file or directory");
}

}  // namespace
}  // namespace brindlow
