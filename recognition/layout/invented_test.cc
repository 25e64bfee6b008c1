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

TEST(DropOverlappedPieces, ASecondReadingOfTheSameMarksGoes) {
  std::vector<LinePiece> pieces = {
      piece("你们接着善后", 0.78f, {1657, 0, 2455, 138}),
      piece("\\ wea ,", 0.51f, {1776, 0, 2016, 50}),  // inside the subtitle's box
      piece("fy", 0.76f, {796, 123, 847, 148}),        // beside it
      piece("Total", 0.9f, {0, 200, 200, 240}),
      piece("12", 0.95f, {150, 195, 260, 245}),       // overlaps Total by less than 0.8
  };
  dropOverlappedPieces(pieces);
  EXPECT_EQ(textsOf(pieces), (std::vector<std::string>{"你们接着善后", "fy", "Total", "12"}));
}

TEST(DropOverlappedPieces, TheSurerOfTwoLikeBoxesStays) {
  std::vector<LinePiece> pieces = {piece("Levd", 0.4f, {0, 0, 100, 30}),
                                   piece("Level", 0.9f, {0, 0, 100, 30})};
  dropOverlappedPieces(pieces);
  EXPECT_EQ(textsOf(pieces), (std::vector<std::string>{"Level"}));
}

LinePiece wordsPiece(const std::vector<WordReading>& words, const std::string& text,
                     PixelBox box) {
  LinePiece p;
  p.text = text;
  p.box = box;
  p.words = words;
  float sum = 0;
  for (const WordReading& w : words) sum += w.confidence;
  p.confidence = sum / static_cast<float>(words.size());
  return p;
}

TEST(KeepTheLine, InAnImageOfOneLineTheBackgroundGoes) {
  // A subtitle strip 148 px tall: the line spans 138 of it.
  std::vector<LinePiece> pieces = {
      wordsPiece({{"|", 0.55f}, {"”空间", 0.53f}, {"里面", 0.93f}, {"-<", 0.08f}},
                 "| ”空间 里面 -<", {1221, 0, 3341, 138}),
      piece("fy", 0.76f, {796, 123, 847, 148}),  // a sixth of the line's height
      piece("SHOP", 0.8f, {3400, 40, 3600, 110}),  // half its height: kept
  };
  keepTheLine(pieces, 148);
  // The closing quote that the line now starts with goes as well.
  EXPECT_EQ(textsOf(pieces), (std::vector<std::string>{"空间 里面", "SHOP"}));
  EXPECT_FLOAT_EQ(pieces[0].confidence, (0.53f + 0.93f) / 2);
}

TEST(KeepTheLine, LeavesPagesAndSureOrLatinEdgesAlone) {
  struct Case {
    const char* what;
    LinePiece piece;
    int imageHeight;
    const char* kept;
  };
  const Case cases[] = {
      {"a line of a page", wordsPiece({{"|", 0.3f}, {"空间", 0.9f}}, "| 空间", {0, 0, 100, 30}), 400,
       "| 空间"},
      {"code in a one-line crop", wordsPiece({{"//", 0.2f}, {"total", 0.9f}}, "// total",
                                             {0, 0, 200, 30}), 36, "// total"},
      {"a sure closing sign", wordsPiece({{"空间", 0.9f}, {"。", 0.8f}}, "空间 。", {0, 0, 100, 30}),
       36, "空间 。"},
      {"a piece of signs only", wordsPiece({{"”", 0.2f}}, "”", {0, 0, 20, 30}), 36, "”"},
  };
  for (const Case& c : cases) {
    std::vector<LinePiece> pieces = {c.piece};
    keepTheLine(pieces, c.imageHeight);
    ASSERT_EQ(pieces.size(), 1u) << c.what;
    EXPECT_EQ(pieces[0].text, c.kept) << c.what;
  }
}

TEST(DropInventedPieces, SureIdeographsOfADoubtfulPieceStay) {
  // Buttons on a poster: their icons read as signs and letters at 0.2 and
  // below, their words sure.
  const std::vector<PixelBox> blocks = {{0, 0, 100, 50}};
  const PixelBox outside{0, 650, 500, 700};
  std::vector<LinePiece> pieces = {
      wordsPiece({{"|", 0.19f}, {"Oke", 0.0f}, {"©", 0.43f}, {"冰点", 0.96f}, {"标准", 0.95f}},
                 "| Oke © 冰点标准", outside),
      wordsPiece({{"极速", 0.93f}, {"@", 0.0f}, {"©", 0.0f}, {"发货", 0.91f}}, "极速 @ © 发货",
                 outside),
      // One sure ideograph, sure Latin, or ideographs below the bar: no text.
      wordsPiece({{"国", 0.95f}, {"@", 0.0f}}, "国 @", outside),
      wordsPiece({{"SHOP", 0.95f}, {"Ee", 0.1f}}, "SHOP Ee", outside),
      wordsPiece({{"赔", 0.78f}, {"十", 0.83f}, {"@", 0.0f}}, "赔十 @", outside),
  };
  dropInventedPieces(pieces, blocks, 1.0);
  EXPECT_EQ(textsOf(pieces), (std::vector<std::string>{"冰点标准", "极速 发货"}));
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_FLOAT_EQ(pieces[0].confidence, (0.96f + 0.95f) / 2);
}

}  // namespace
}  // namespace brindlow
