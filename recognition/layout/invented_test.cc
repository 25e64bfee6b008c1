#include "recognition/layout/invented.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brindlow {
namespace {

TEST(OnlySigns, TellsSignsFromText) {
  struct Case {
    const char* text;
    bool signs;
  };
  const Case cases[] = {
      {"", true},          {"|", true},       {"| |", true},       {"—", true},
      {"¢", true},         {"。、", true},    {"-", true},         {"a", false},
      {"7", false},        {"空", false},     {"| Oke", false},    {"(45元", false},
      {"\xff\xfe", false},  // not UTF-8: left to the reader
  };
  for (const Case& c : cases) EXPECT_EQ(onlySigns(c.text), c.signs) << c.text;
}

LinePiece piece(const std::string& text, float confidence, PixelBox box) {
  LinePiece p;
  p.text = text;
  p.confidence = confidence;
  p.box = box;
  p.words.push_back({text, confidence});
  return p;
}

std::vector<std::string> textsOf(const std::vector<LinePiece>& pieces) {
  std::vector<std::string> texts;
  for (const LinePiece& p : pieces) texts.push_back(p.text);
  return texts;
}

TEST(DropInventedPieces, SignsAndDoubtfulReadingsOutsideTextGo) {
  const PixelBox inBlock{20, 20, 80, 40};     // centre (50, 30) on the unscaled image
  const PixelBox outside{300, 20, 380, 40};   // centre (340, 30)
  const std::vector<PixelBox> blocks = {{0, 0, 200, 100}};
  std::vector<LinePiece> pieces = {
      piece("|", 0.92f, inBlock),           // a rule read as a sign
      piece("-", 0.9f, inBlock),            // an empty table cell
      piece("Level 3", 0.45f, inBlock),     // doubtful, but inside text
      piece("SS", 0.57f, outside),          // texture beside the text
      piece("Tesseract", 0.93f, outside),   // confident outside text
  };
  dropInventedPieces(pieces, blocks, 1.0);
  EXPECT_EQ(textsOf(pieces), (std::vector<std::string>{"-", "Level 3", "Tesseract"}));
}

TEST(DropInventedPieces, BoxesAreScaledBackToTheBlocks) {
  // At scale 2 the piece's centre (340, 60) is (170, 30) on the unscaled
  // image: inside the block, so kept.
  std::vector<LinePiece> pieces = {piece("SS", 0.57f, {300, 40, 380, 80})};
  dropInventedPieces(pieces, {{0, 0, 200, 100}}, 2.0);
  EXPECT_EQ(textsOf(pieces), (std::vector<std::string>{"SS"}));
}

TEST(DropInventedPieces, NoBlocksFoundKeepsDoubtfulText) {
  // Layout analysis finds nothing at all on a small crop: no evidence.
  std::vector<LinePiece> pieces = {piece("HOUSE", 0.5f, {0, 0, 80, 30})};
  dropInventedPieces(pieces, {}, 1.0);
  EXPECT_EQ(textsOf(pieces), (std::vector<std::string>{"HOUSE"}));
}

}  // namespace
}  // namespace brindlow
