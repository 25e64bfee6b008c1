// Real photographs, scans and a ruled table (tests/real_cases, sources and
// licences in its SOURCES.md), read by the built tool with "--lines".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"

namespace brindlow {
namespace test {
namespace {

size_t codePoints(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xc0) != 0x80;
  return count;
}

// The characters of a "--lines" text, its line feeds left out.
size_t charactersOf(const std::string& text) {
  return codePoints(text) - static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The lines of a "--lines" text, their spaces taken out: whether a gap
// between two ideographs is a space is left open (the accuracy bench does
// not count one there).
std::vector<std::string> unspacedLinesOf(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n') {
      lines.emplace_back();
    } else if (c != ' ') {
      lines.back() += c;
    }
  }
  return lines;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t feed; (feed = text.find('\n', start)) != std::string::npos; start = feed + 1) {
    lines.push_back(text.substr(start, feed - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

// The records of `files` of the folder read with "--lines", in a folder of
// their own.
std::vector<Record> readLines(const std::vector<std::string>& files) {
  TempDir dir;
  for (const std::string& file : files) {
    std::filesystem::copy_file(std::filesystem::path(BRINDLOW_REAL_CASES) / file, dir / file);
  }
  ToolRun run = runTool({dir.path.string(), "--lines"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  return parseRecords(run.out);
}

const Record* find(const std::vector<Record>& records, const std::string& file) {
  for (const Record& r : records) {
    if (r.file == file) return &r;
  }
  ADD_FAILURE() << file << " has no record";
  return nullptr;
}

TEST(RealCases, CleanImagesReadExactly) {
  const std::vector<Record> got = readLines(
      {"rapidocr-test-word.png", "drawn-ruled-table.png", "drawn-skewed-table.png", "drawn-grey-ruled-scan.png",
       "textgrab-paragraph.png"});
  struct Case {
    const char* file;
    const char* text;
  };
  const Case cases[] = {
      // Rows of the letters' bars are not a dark band to invert.
      {"rapidocr-test-word.png", "TEST"},
      // The grid is taken out: no "|" beside the figures, nothing lost.
      {"drawn-ruled-table.png",
       "DESCRIPTION\nACTUAL\nBUDGET\nBALANCE\nSalaries\n$12,480.50\n$15,000.00\n$2,519.50\n"
       "Rent (1)\n$3,600.00\n$3,600.00\n$0.00\nTravel\n$1,275.25\n$900.00\n($375.25)\n"
       "Supplies\n$418.10\n$650.00\n$231.90\nTOTAL\n$17,773.85\n$20,150.00\n$2,376.15"},
      // Rules a fraction of a degree askew are rules still: once they came
      // back as "[om je |" and nothing else.
      {"drawn-skewed-table.png",
       "ITEM\nACTUAL\nBUDGET\nLEFT\nOffice rent\n83,131\n132,000\n48,869\nSupplies\n8,051\n"
       "10,200\n2,149\nTravel (2)\n6,910\n20,000\n13,090\nInsurance\n5,500\n6,149\n649\n"
       "TOTAL\n103,592\n168,349\n64,757"},
      // Rules in light grey, as many scanned forms have them, are rules too:
      // once they came back as "|" and ")" beside the figures.
      {"drawn-grey-ruled-scan.png",
       "DESCRIPTION\nACTUAL\nBUDGET\nBALANCE\nSupplies\n$56,938.53\n$9,256.30\n($47,682.23)\n"
       "Legal fees\n$11,989.70\n$55,742.07\n$43,752.37\nRepairs\n$74,215.15\n$29,360.80\n"
       "($44,854.35)\nPostage\n$82,338.74\n$8,208.73\n($74,130.01)\nTraining\n$76,848.50\n"
       "$6,599.28\n($70,249.22)"},
      // A screenshot of a paragraph: Tesseract is sure of its eighth line
      // but for one word, "ora", where the line ends "or a".
      {"textgrab-paragraph.png",
       "Static cling\nStatic cling is the tendency for light\nobjects to stick (cling) to other\n"
       "objects owing to static electricity.\nCommon everyday examples include\n"
       "dust and pet fur clinging to clothing,\nsocks sticking together after being\n"
       "removed from a clothes dryer, or a\nrubber balloon attracting water after\n"
       "being rubbed against hair.\nWhile often considered a minor\nhousehold annoyance, static cling\n"
       "represents a fundamental\ndemonstration of electrostatics and\nhas significant implications in\n"
       "manufacturing, electronics cooling,\nand material handling.\n"
       "https://en.wikipedia.org/wiki/Static_cling"},
  };
  for (const Case& c : cases) {
    const Record* r = find(got, c.file);
    if (!r) continue;
    EXPECT_EQ(r->text, c.text) << c.file;
    EXPECT_GT(r->conf, 0.5) << c.file;
  }
}

TEST(RealCases, NoTextIsInventedOnFoliage) {
  // 38 characters of sign; the leaves around it once gave 600 more.
  const std::vector<Record> got = readLines({"ppocr-street-sign.jpg"});
  const Record* r = find(got, "ppocr-street-sign.jpg");
  if (r) {
    EXPECT_LE(charactersOf(r->text), 38u) << r->text;
  }
}

TEST(RealCases, ASubtitleStripGivesItsLineAlone) {
  // 11 characters of subtitle; the video frame around it once added "|" and
  // "-<" at its ends, and a frame like it a line of "\\ wea ," above.
  const std::vector<Record> got = readLines({"rapidvideocr-subtitle-1.jpg"});
  const Record* r = find(got, "rapidvideocr-subtitle-1.jpg");
  if (!r) return;
  // It starts the text: the frame's edge before it was once read as "”".
  EXPECT_EQ(r->text.rfind("空间里面他绝对", 0), 0u) << r->text;
  EXPECT_EQ(r->text.find_first_of("|<\n"), std::string::npos) << r->text;
  EXPECT_LE(codePoints(r->text), 13u) << r->text;
}

TEST(RealCases, BothLinesOfAPassportZoneAreKept) {
  // The engine gives the first line's one long word a confidence of 0,
  // though each of its glyphs is sure: it must not fall under the floor.
  const std::vector<Record> got = readLines({"swiftytess-mrz.png"});
  const Record* r = find(got, "swiftytess-mrz.png");
  if (!r) return;
  const size_t feed = r->text.find('\n');
  ASSERT_NE(feed, std::string::npos) << r->text;
  EXPECT_EQ(r->text.compare(0, 20, "P<GRCELLINAS<<GEORGI"), 0) << r->text;
  EXPECT_EQ(r->text.compare(feed + 1, 10, "AE00000057"), 0) << r->text;
}

TEST(RealCases, ASignReadsItsLinesInOrder) {
  // Four lines of Chinese on a board among leaves, the first half hidden at
  // its 曼: the lines found on the photo, each read whole.
  const std::vector<Record> got = readLines({"ppocr-street-sign.jpg"});
  const Record* r = find(got, "ppocr-street-sign.jpg");
  if (!r) return;
  const std::vector<std::string> lines = unspacedLinesOf(r->text);
  ASSERT_EQ(lines.size(), 4u) << r->text;
  EXPECT_EQ(lines[0].rfind("上海斯格威铂尔", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("大酒店"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "打浦路15号");
  EXPECT_EQ(lines[2], "绿洲仕格维花园公寓");
  EXPECT_EQ(lines[3].rfind("打浦路25", 0), 0u) << lines[3];  // 25 29 35号
  EXPECT_NE(lines[3].find("35号"), std::string::npos) << lines[3];
  EXPECT_GT(r->conf, 0.8) << r->text;
}

TEST(RealCases, APostersLinesDownToTheLastAreRead) {
  // A promotion poster: slogans and prices in colour over a product photo,
  // and four small badges along its foot, the last 假一赔十. Tesseract's own
  // layout once found two of its lines.
  const std::vector<Record> got = readLines({"rapidocr-promo-poster.jpg"});
  const Record* r = find(got, "rapidocr-promo-poster.jpg");
  if (!r) return;
  const std::vector<std::string> lines = unspacedLinesOf(r->text);
  const char* const inOrder[] = {"正品促销", "大桶装更划算", "强力去污符合国标", "惊喜福利不容错过",
                                 "极速发货",   "冰点标准",       "破损就赔",         "假一赔十"};
  auto from = lines.begin();
  for (const char* line : inOrder) {
    from = std::find(from, lines.end(), line);
    ASSERT_NE(from, lines.end()) << line << " missing or out of order in:\n" << r->text;
  }
  EXPECT_EQ(lines.back(), "假一赔十") << r->text;
  // The poster holds 83 characters; nothing is made of its photo.
  EXPECT_LE(charactersOf(r->text), 83u) << r->text;
}

TEST(RealCases, OneWordCropsReadExactly) {
  struct Case {
    const char* file;
    const char* text;
  };
  const Case cases[] = {
      // A shop front cut to its name: once nothing at all.
      {"dtrb-shakeshack.jpg", "SHAKE SHACK"},
      // A restaurant sign's name in a red frame: once nothing at all.
      {"rapidocr-sign-restaurant.jpg", "韩国小馆"},
  };
  std::vector<std::string> files;
  for (const Case& c : cases) files.push_back(c.file);
  const std::vector<Record> got = readLines(files);
  for (const Case& c : cases) {
    const Record* r = find(got, c.file);
    if (!r) continue;
    EXPECT_EQ(r->text, c.text) << c.file;
    EXPECT_GT(r->conf, 0.8) << c.file;
  }
}

TEST(RealCases, ATurnedPageReadsAsTheUprightPage) {
  // The page turned by ImageMagick 90, 180 and 270 degrees clockwise: each
  // reads as the page does upright, line for line. The detector sees each
  // turn at a slightly different scale, so a line's last full stop may come
  // and go; nothing else may differ.
  const char* const upright = "tessjs-testocr.png";
  const char* const turned[] = {"tessjs-testocr-turned-90.png", "tessjs-testocr-turned-180.png",
                                "tessjs-testocr-turned-270.png"};
  const std::vector<Record> got = readLines({upright, turned[0], turned[1], turned[2]});
  const Record* page = find(got, upright);
  if (!page) return;
  const std::vector<std::string> lines = linesOf(page->text);
  ASSERT_EQ(lines.size(), 8u) << page->text;
  EXPECT_EQ(lines[0], "This is a lot of 12 point text to test the");
  EXPECT_EQ(lines[3], "The quick brown dog jumped over the");
  auto withoutFullStops = [](std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '.'), text.end());
    return text;
  };
  for (const char* file : turned) {
    const Record* r = find(got, file);
    if (!r) continue;
    EXPECT_EQ(linesOf(r->text).size(), lines.size()) << file << ": " << r->text;
    EXPECT_EQ(withoutFullStops(r->text), withoutFullStops(page->text)) << file;
    EXPECT_GT(r->conf, 0.8) << file;
  }
}

TEST(RealCases, TexturesGiveNoText) {
  // Drawn with ImageMagick: a woven hatching (pattern:crosshatch45) and
  // blobs of a thresholded plasma, like leaves against the sky. Tesseract's
  // layout once read the hatching as three lines of "RRRR" and "tetatet".
  const char* const files[] = {"drawn-texture-weave.png", "drawn-texture-blobs.png"};
  const std::vector<Record> got = readLines({files[0], files[1]});
  for (const char* file : files) {
    const Record* r = find(got, file);
    if (!r) continue;
    EXPECT_EQ(r->text, "") << file;
    EXPECT_EQ(r->conf, 0) << file;
  }
}

}  // namespace
}  // namespace test
}  // namespace brindlow
