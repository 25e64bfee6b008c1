// Rendered pages (tests/page_cases, made by scripts/make-page-cases) read by
// the built tool with "--lines": upright pages of kinds once read turned
// over, a page of fine print at 300 dpi whose lines must keep their order,
// and pages of two columns to be read one after the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"

namespace brindlow {
namespace test {
namespace {

std::filesystem::path pageCase(const std::string& file) {
  return std::filesystem::path(BRINDLOW_PAGE_CASES) / file;
}

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The records of `files` read with "--lines", in a folder of their own.
std::map<std::string, Record> readLines(const std::vector<std::string>& files) {
  TempDir dir;
  for (const std::string& file : files) std::filesystem::copy_file(pageCase(file), dir / file);
  ToolRun run = runTool({dir.path.string(), "--lines"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  std::map<std::string, Record> byFile;
  for (Record& r : parseRecords(run.out)) byFile[r.file] = r;
  EXPECT_EQ(byFile.size(), files.size());
  return byFile;
}

// The words of a text: runs of at least three ASCII letters, lower-cased.
// A line read turned over gives letters upside down ("saziioyyne"), few of
// them words of the text.
std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (size_t i = 0; i <= text.size(); ++i) {
    const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
    if (std::isalpha(c) && c < 0x80) {
      word += static_cast<char>(std::tolower(c));
      continue;
    }
    if (word.size() >= 3) words.push_back(word);
    word.clear();
  }
  return words;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

TEST(PageCases, UprightPagesReadUpright) {
  // Pages of 13-15 px text, 1024 px wide: the direction classifier, each
  // line squeezed into its 192 px input, took them for upside down, and
  // every line came back reversed and mirrored into letters ("0} NOA
  // saziioyyne"), hardly a word of them a word of the page. Upright, most
  // words read are the page's (a line of small print may be misread, or
  // missed), and at least half of the page's words are read.
  const char* const pages[] = {"upright-sans-13.png", "upright-liberation-sans-13.png",
                               "upright-liberation-mono-13.png", "upright-mono-14.png",
                               "upright-sans-15.png"};
  const std::map<std::string, Record> got = readLines(std::vector<std::string>(std::begin(pages), std::end(pages)));
  for (const char* page : pages) {
    const auto r = got.find(page);
    if (r == got.end()) continue;
    const std::string truthFile = std::filesystem::path(page).replace_extension(".txt").string();
    const std::vector<std::string> truth = wordsOf(fileText(pageCase(truthFile)));
    const std::set<std::string> known(truth.begin(), truth.end());
    const std::vector<std::string> read = wordsOf(r->second.text);
    size_t found = 0;
    for (const std::string& word : read) found += known.count(word);
    EXPECT_GE(read.size(), truth.size() / 2) << page << ":\n" << r->second.text;
    EXPECT_GE(found, read.size() * 8 / 10) << page << ":\n" << r->second.text;
  }
}

TEST(PageCases, StripsAndNotesReadUpright) {
  struct Case {
    const char* file;
    const char* text;
  };
  const Case cases[] = {
      // One line in a 90 px strip: at these widths once read turned over
      // ("sweiboid Mau JNOA 0} ...") or as "s".
      {"strip-900.png", "How to apply these terms to your new programs"},
      {"strip-1300.png", "How to apply these terms to your new programs"},
      {"strip-1800.png", "How to apply these terms to your new programs"},
      // Two short lines of Chinese, light on dark: Tesseract's English
      // model, asked whether they read better turned, said so, and the
      // note came back as "串".
      {"note-chinese-dark.png", "字符串\n字符串不相等"},
  };
  std::vector<std::string> files;
  for (const Case& c : cases) files.push_back(c.file);
  const std::map<std::string, Record> got = readLines(files);
  for (const Case& c : cases) {
    const auto r = got.find(c.file);
    if (r == got.end()) continue;
    EXPECT_EQ(r->second.text, c.text) << c.file;
  }
}

TEST(PageCases, FinePrintAtHighResolutionKeepsItsLineOrder) {
  // An A4 page at 300 dpi of 56 lines of 10 pt text, 49 px apart: closer
  // than 0.015 of the page's height, so each two neighbouring lines once
  // shared a row and went by their left edges (7 of 55 pairs in order).
  // Each line read is matched to the page's line it is closest to, in
  // edits: they come one after another, each line once.
  const std::map<std::string, Record> got = readLines({"fine-print-a4.png"});
  const auto r = got.find("fine-print-a4.png");
  if (r == got.end()) return;
  const std::vector<std::string> truth = linesOf(fileText(pageCase("fine-print-a4.txt")));
  const std::vector<std::string> read = linesOf(r->second.text);
  ASSERT_EQ(read.size(), truth.size()) << r->second.text;
  for (size_t i = 0; i < read.size(); ++i) {
    size_t best = 0, fewest = std::string::npos;
    for (size_t j = 0; j < truth.size(); ++j) {
      const size_t edits = editDistance(read[i], truth[j]);
      if (edits < fewest) {
        fewest = edits;
        best = j;
      }
    }
    EXPECT_EQ(best, i) << "line " << i << " read: " << read[i];
  }
}

// The text with every run of white space (line feeds too) one space.
std::string words(const std::string& text) {
  std::stringstream in(text);
  std::string out;
  for (std::string word; in >> word;) out += (out.empty() ? "" : " ") + word;
  return out;
}

TEST(PageCases, TwoColumnsOfJustifiedMonospaceAreReadOneAfterTheOther) {
  // Two columns of 30 lines of 8 pt monospace text at 200 dpi, justified:
  // with a gutter of 3 mm the line finder joined lines of both columns
  // across it, and with one of 8 mm it parted each line at its stretched
  // spaces into pieces mostly shorter than a fifth of the page; either way
  // the page was read row by row across both columns (73% of its
  // characters wrong). Read column by column, it takes few edits.
  const char* const pages[] = {"columns-gutter-narrow.png", "columns-gutter-wide.png"};
  const std::map<std::string, Record> got = readLines(std::vector<std::string>(std::begin(pages), std::end(pages)));
  for (const char* page : pages) {
    const auto r = got.find(page);
    if (r == got.end()) continue;
    const std::string truth =
        words(fileText(pageCase(std::filesystem::path(page).replace_extension(".txt").string())));
    const std::string read = words(r->second.text);
    EXPECT_LE(editDistance(read, truth), truth.size() / 20) << page << ":\n" << r->second.text;
  }
}

}  // namespace
}  // namespace test
}  // namespace brindlow
