#include "recognition/layout/split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brindlow {
namespace {

// A word of one-character glyphs laid side by side from `left`, each
// `glyphWidth` wide with `gap` between them; glyph text "_" stands for a
// blank inside the word.
Word word(const std::string& chars, int left, bool spaceBefore = true, float confidence = 0.9f,
          int glyphWidth = 10, int gap = 2) {
  Word w;
  w.spaceBefore = spaceBefore;
  w.confidence = confidence;
  int x = left;
  for (char c : chars) {
    if (c == '_') {
      x += 4 * glyphWidth;  // a wide blank: the next glyph stands far off
      continue;
    }
    w.glyphs.push_back({std::string(1, c), {x, 10, x + glyphWidth, 40}});
    x += glyphWidth + gap;
  }
  w.box = {left, 10, x - gap, 40};
  return w;
}

std::vector<std::string> texts(const std::vector<LinePiece>& pieces) {
  std::vector<std::string> out;
  for (const LinePiece& p : pieces) out.push_back(p.text);
  return out;
}

// Line height 30 throughout: a piece gap is more than 45 pixels.
constexpr int kHeight = 30;

TEST(SplitLine, WordsCloseTogetherStayOneLine) {
  std::vector<LinePiece> pieces =
      splitLine({word("Level", 0), word("3", 70)}, kHeight);
  ASSERT_EQ(texts(pieces), std::vector<std::string>{"Level 3"});
  EXPECT_EQ(pieces[0].box.left, 0);
  EXPECT_EQ(pieces[0].box.right, 80);
}

TEST(SplitLine, WideGapSplitsItemsOnOneRow) {
  // A sidebar entry and the content beside it: gap 100 > 1.5 x 30.
  std::vector<LinePiece> pieces = splitLine(
      {word("Menu", 0, true, 0.5f), word("Hello", 146, true, 0.9f), word("all", 212, true, 0.7f)},
      kHeight);
  ASSERT_EQ(texts(pieces), (std::vector<std::string>{"Menu", "Hello all"}));
  EXPECT_EQ(pieces[1].box.left, 146);
  EXPECT_FLOAT_EQ(pieces[0].confidence, 0.5f);
  EXPECT_FLOAT_EQ(pieces[1].confidence, 0.8f);  // the mean over its words
}

TEST(SplitLine, GapOfExactlyTheLimitDoesNotSplit) {
  EXPECT_EQ(texts(splitLine({word("a", 0), word("b", 10 + 45)}, kHeight)),
            std::vector<std::string>{"a b"});
  EXPECT_EQ(texts(splitLine({word("a", 0), word("b", 10 + 46)}, kHeight)),
            (std::vector<std::string>{"a", "b"}));
}

TEST(SplitLine, SpacesOnlyWhereTheRecogniserSawThem) {
  EXPECT_EQ(texts(splitLine({word("ab", 0), word("cd", 30, false), word("ef", 60, true)}, kHeight)),
            std::vector<std::string>{"abcd ef"});
}

TEST(SplitLine, EmptyWordsAndLinesGiveNothing) {
  EXPECT_TRUE(splitLine({}, kHeight).empty());
  Word empty;
  empty.box = {0, 10, 10, 40};
  EXPECT_TRUE(splitLine({empty}, kHeight).empty());
  // An empty word between two others neither splits nor adds a space.
  EXPECT_EQ(texts(splitLine({word("a", 0), empty, word("b", 30)}, kHeight)),
            std::vector<std::string>{"a b"});
}

TEST(WordText, SpaceAtAWideGapBesideAnOperatorOnly) {
  struct Case {
    std::string glyphs;
    std::string text;
  };
  const Case cases[] = {
      {"12_-_5", "12 - 5"},    // the recogniser glued a spaced dash
      {"+_3067", "+ 3067"},    // wide gap after a sign
      {"2020-08-10", "2020-08-10"},  // tight dashes stay tight
      {"ab_cd", "abcd"},       // letters far apart: no operator, no space
      {"-31.76", "-31.76"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wordText(word(c.glyphs, 0), kHeight), c.text) << c.glyphs;
  }
}

// A word of the given glyphs, each 10 pixels wide; `blanks` holds each
// glyph's measured blank before it (the first's is not used).
Word measured(const std::vector<std::string>& glyphs, const std::vector<int>& blanks, int left,
              bool spaceBefore) {
  Word w;
  w.spaceBefore = spaceBefore;
  w.confidence = 0.9f;
  int x = left;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    w.glyphs.push_back({glyphs[i], {x, 10, x + 10, 40}, blanks[i]});
    x += 10;
  }
  w.box = {left, 10, x, 40};
  return w;
}

TEST(WordText, SpaceAtAWideBlankBetweenChineseAndLatin) {
  // Line height 30: a blank of more than 6 pixels is a space.
  struct Case {
    std::vector<std::string> glyphs;
    std::vector<int> blanks;
    std::string text;
  };
  const Case cases[] = {
      {{"个", "T", "L", "S"}, {-1, 8, 1, 1}, "个 TLS"},
      {{"个", "T", "L", "S"}, {-1, 4, 1, 1}, "个TLS"},   // "离开meta": no space
      {{"个", "T"}, {-1, -1}, "个T"},                     // not measured
      {{"l", "警"}, {-1, 9}, "l 警"},
      {{"第", "5"}, {-1, 9}, "第 5"},
      {{"a", "b"}, {-1, 20}, "ab"},                       // Latin only
      {{"中", "文"}, {-1, 20}, "中文"},                    // Chinese only
      {{"，", "T"}, {-1, 20}, "，T"},                      // CJK punctuation
      {{"个", "-"}, {-1, 20}, "个-"},                      // a sign, not a letter
      {{"用", "("}, {-1, 9}, "用 ("},                     // opens what follows
      {{".", "用"}, {-1, 9}, ". 用"},                     // closes what went before
      {{"呢", "?"}, {-1, 9}, "呢?"},                      // a closing sign after it
      {{"(", "用"}, {-1, 9}, "(用"},                      // an opening one before it
      {{"式", "\""}, {-1, 9}, "式\""},                    // quotes open and close
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wordText(measured(c.glyphs, c.blanks, 0, true), kHeight), c.text) << c.text;
  }
  // The same between two words the recogniser saw no blank between.
  EXPECT_EQ(texts(splitLine({measured({"查", "找"}, {-1, 1}, 0, true),
                             measured({"TLS"}, {8}, 20, false)},
                            kHeight)),
            std::vector<std::string>{"查找 TLS"});
  EXPECT_EQ(texts(splitLine({measured({"查", "找"}, {-1, 1}, 0, true),
                             measured({"TLS"}, {3}, 20, false)},
                            kHeight)),
            std::vector<std::string>{"查找TLS"});
}

TEST(SplitLine, FullWidthBracketsByTheirBlanks) {
  // Line height 30: a blank from 13.5 pixels beside a bracket, on the side
  // of Chinese, is the rest of a full-width bracket's square.
  struct Case {
    std::vector<std::string> glyphs;
    std::vector<int> blanks;
    std::string text;
  };
  const Case cases[] = {
      {{"息", "(", "4", "元", ")", "时"}, {-1, 22, 2, 2, 3, 20}, "息（4元）时"},
      {{"订", ")"}, {-1, 16}, "订）"},                          // the blank inside
      {{"式", "(", "a", ")", "时"}, {-1, 3, 2, 3, 20}, "式（a）时"},  // by its partner's
      {{"息", "\u3008", "默", ")"}, {-1, 20, 2, 3}, "息（默）"},  // the serif "（"
      // A space's width, Latin beside, a real "〈", or nothing measured.
      {{"项", "(", "参", ")", "进"}, {-1, 10, 2, 3, 10}, "项 (参) 进"},
      {{"a", "(", "b", ")"}, {-1, 20, 2, 2}, "a(b)"},
      {{"息", "\u3008", "默", "\u3009"}, {-1, 20, 2, 3}, "息\u3008默\u3009"},
      {{"息", "(", "4", ")"}, {-1, -1, -1, -1}, "息(4)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(texts(splitLine({measured(c.glyphs, c.blanks, 0, true)}, kHeight)),
              std::vector<std::string>{c.text})
        << c.text;
  }
}

TEST(JoinedLine, KeepsFarApartWordsInOnePiece) {
  const LinePiece piece = joinedLine({word("a", 0, true, 0.5f), word("b", 200, true, 0.7f)}, kHeight);
  EXPECT_EQ(piece.text, "a b");
  EXPECT_FLOAT_EQ(piece.confidence, 0.6f);
  ASSERT_EQ(piece.words.size(), 2u);
  EXPECT_EQ(piece.words[1].text, "b");
  EXPECT_TRUE(joinedLine({}, kHeight).text.empty());
}

}  // namespace
}  // namespace brindlow
