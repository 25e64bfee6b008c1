// Real photographs, scans and a ruled table (tests/real_cases, sources and
// licences in its SOURCES.md), read by the built tool with "--lines".
#include <gtest/gtest.h>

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

std::vector<Record> readLines() {
  ToolRun run = runTool({BRINDLOW_REAL_CASES, "--lines"});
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
  const std::vector<Record> got = readLines();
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
  const std::vector<Record> got = readLines();
  const Record* r = find(got, "ppocr-street-sign.jpg");
  if (r) {
    EXPECT_LE(codePoints(r->text), 38u) << r->text;
  }
}

TEST(RealCases, ASubtitleStripGivesItsLineAlone) {
  // 11 characters of subtitle; the video frame around it once added "|" and
  // "-<" at its ends, and a frame like it a line of "\\ wea ," above.
  const std::vector<Record> got = readLines();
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
  const std::vector<Record> got = readLines();
  const Record* r = find(got, "swiftytess-mrz.png");
  if (!r) return;
  const size_t feed = r->text.find('\n');
  ASSERT_NE(feed, std::string::npos) << r->text;
  EXPECT_EQ(r->text.compare(0, 20, "P<GRCELLINAS<<GEORGI"), 0) << r->text;
  EXPECT_EQ(r->text.compare(feed + 1, 10, "AE00000057"), 0) << r->text;
}

}  // namespace
}  // namespace test
}  // namespace brindlow
