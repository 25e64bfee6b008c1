#include "recognition/layout/spaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

namespace brindlow {
namespace {

TEST(TransferSpaces, TakesTheSpacesWhereBothReadingsAgreeOnTheCharacters) {
  struct Case {
    const char* characters;  // the learned recogniser's reading
    const char* spaces;      // the engine's
    const char* out;
  };
  const Case cases[] = {
      // The engine's space between two characters both read side by side.
      {"Helloworld", "Hello world", "Hello world"},
      // ... also where the readings differ elsewhere in the line.
      {"Hellowor1d", "Hello world", "Hello wor1d"},
      {"Total:$12.50", "Tota1: $12.50", "Total: $12.50"},
      // A space of the learned reading stays where the engine misread a
      // character beside it (no evidence against it)...
      {"Level 3", "Leve13", "Level 3"},
      // ... and goes where the engine reads the same two characters
      // together.
      {"some thing", "something", "something"},
      {"a  b", "a b", "a b"},
      // The engine's spaces at either end are none of the line's.
      {"Hello world", " Hello world ", "Hello world"},
      // Readings too far apart say nothing of each other's spaces.
      {"ABCDEFGH", "ABC xyzuvw", "ABCDEFGH"},
      {"Exit", "", "Exit"},
      // Characters are whole code points: ideographs are matched as such.
      {"中文OCR测试", "中文 OCR 测试", "中文 OCR 测试"},
      {"价格100元", "价格 100 元", "价格 100 元"},
      // A space the engine puts beside a character it misread is not taken.
      {"价格100元", "价格 l00 元", "价格100 元"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transferSpaces(c.characters, c.spaces), c.out) << c.characters << " / " << c.spaces;
  }
}

TEST(MendDoubtfulWords, ADoubtfulWordTakesTheSurerReadingOfIt) {
  struct Case {
    const char* what;
    const char* sure;  // the engine's reading
    std::vector<float> sureOf;  // the confidence of each character's word
    const char* other;  // the learned recogniser's
    std::vector<float> otherOf;  // each character's probability
    const char* out;
  };
  // Confidences of eight or more characters, all alike.
  const std::vector<float> high(8, 0.99f);
  const auto sure = [](std::initializer_list<std::pair<size_t, float>> words) {
    std::vector<float> out;
    for (const auto& word : words) out.insert(out.end(), word.first, word.second);
    return out;
  };
  const Case cases[] = {
      {"two short words run together",
       "dryer, ora", sure({{6, 0.96f}, {3, 0.75f}}), "dryer, or a", std::vector<float>(9, 0.99f),
       "dryer, or a"},
      {"a misread letter", "strive tor it", sure({{6, 0.95f}, {3, 0.6f}, {2, 0.96f}}), "strive for it",
       std::vector<float>(11, 0.98f), "strive for it"},
      {"a sure word stays, whatever the other reading",
       "carry multiple IP", sure({{5, 0.96f}, {8, 0.95f}, {2, 0.96f}}), "carry muliple IP",
       std::vector<float>(14, 0.99f), "carry multiple IP"},
      {"the other reading is less sure of it",
       "dryer, ora", sure({{6, 0.96f}, {3, 0.75f}}), "dryer, or a",
       {0.99f, 0.99f, 0.99f, 0.99f, 0.99f, 0.99f, 0.99f, 0.6f, 0.99f}, "dryer, ora"},
      {"the other reading drops characters of it",
       "directory, /),", sure({{10, 0.96f}, {3, 0.5f}}), "directory, )", std::vector<float>(11, 0.99f),
       "directory, /),"},
      {"a word of the other reading runs into the next word",
       "(e.g., by", sure({{6, 0.7f}, {2, 0.96f}}), "(e.g.,by", std::vector<float>(8, 0.99f), "(e.g., by"},
      {"its own spaces part the other reading's words",
       "All Values", sure({{3, 0.8f}, {6, 0.96f}}), "All v Values", std::vector<float>(10, 0.99f),
       "All Values"},
      {"readings too far apart", "Tiles", sure({{5, 0.5f}}), "quick", std::vector<float>(5, 0.99f), "Tiles"},
      {"confidences that do not fit the reading", "dryer, ora", high, "dryer, or a",
       std::vector<float>(9, 0.99f), "dryer, ora"},
      {"no other reading", "dryer, ora", sure({{6, 0.96f}, {3, 0.75f}}), "", {}, "dryer, ora"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mendDoubtfulWords(c.sure, c.sureOf, c.other, c.otherOf, 0.9f), c.out) << c.what;
  }
}

// A glyph `width` wide from `left`, as tall as `height` from the line's top.
LineGlyph glyph(const char* text, int left, int width, int height, bool spaceBefore = false) {
  LineGlyph g;
  g.text = text;
  g.left = left;
  g.right = left + width;
  g.top = 0;
  g.bottom = height;
  g.spaceBefore = spaceBefore;
  return g;
}

// A line of words laid out left to right: each word's characters share
// its confidence and split its width between them.
struct LaidWord {
  const char* text;
  float confidence;
  int left;
  int right;
};

struct LaidLine {
  std::string text;
  std::vector<float> confidences;
  std::vector<int> lefts, rights;
};

LaidLine laidOut(const std::vector<LaidWord>& words) {
  LaidLine line;
  for (const LaidWord& word : words) {
    if (!line.text.empty()) line.text += ' ';
    line.text += word.text;
    const int letters = static_cast<int>(std::string(word.text).size());
    for (int i = 0; i < letters; ++i) {
      line.confidences.push_back(word.confidence);
      line.lefts.push_back(word.left + (word.right - word.left) * i / letters);
      line.rights.push_back(word.left + (word.right - word.left) * (i + 1) / letters);
    }
  }
  return line;
}

TEST(DoubtfulSpans, EachRunOfDoubtfulWordsWithItsContextHalfwayIntoTheBlanks) {
  // Twenty words of 40 pixels, 10 apart, on a line 1000 wide.
  static const std::vector<std::string> kText = [] {
    std::vector<std::string> text;
    for (int w = 0; w < 20; ++w) text.push_back("w" + std::to_string(w));
    return text;
  }();
  auto line = [](std::vector<int> doubtful) {
    std::vector<LaidWord> words;
    for (int w = 0; w < 20; ++w) {
      const bool doubt = std::find(doubtful.begin(), doubtful.end(), w) != doubtful.end();
      words.push_back({kText[w].c_str(), doubt ? 0.6f : 0.95f, 5 + 50 * w, 45 + 50 * w});
    }
    return laidOut(words);
  };
  static_assert(kContextWords == 2, "the rows below hold two words of context");
  struct Case {
    const char* what;
    std::vector<int> doubtful;
    std::vector<WordSpan> spans;  // first, last, left, right
    bool whole;
  };
  const Case cases[] = {
      {"no doubtful word", {}, {}, false},
      {"one in the middle", {9}, {{7, 11, 350, 600}}, false},
      {"the first reaches the line's start", {0}, {{0, 2, 0, 150}}, false},
      {"the last reaches its end", {19}, {{17, 19, 850, 1000}}, false},
      {"runs whose context meets become one", {4, 6}, {{2, 8, 100, 450}}, false},
      {"runs far apart stay two", {3, 14}, {{1, 5, 50, 300}, {12, 16, 600, 850}}, false},
      {"spans over most of the line read it whole", {2, 9, 16}, {}, true},
  };
  for (const Case& c : cases) {
    const LaidLine laid = line(c.doubtful);
    bool whole = false;
    const std::vector<WordSpan> spans =
        doubtfulSpans(laid.text, laid.confidences, laid.lefts, laid.rights, 1000, 0.85f, whole);
    EXPECT_EQ(whole, c.whole) << c.what;
    ASSERT_EQ(spans.size(), c.spans.size()) << c.what;
    for (size_t i = 0; i < spans.size(); ++i) {
      EXPECT_EQ(spans[i].first, c.spans[i].first) << c.what;
      EXPECT_EQ(spans[i].last, c.spans[i].last) << c.what;
      EXPECT_EQ(spans[i].left, c.spans[i].left) << c.what;
      EXPECT_EQ(spans[i].right, c.spans[i].right) << c.what;
    }
  }
}

TEST(DoubtfulSpans, EdgesThatDoNotFitTheReadingReadTheWholeLine) {
  LaidLine laid = laidOut({{"Pick", 0.95f, 0, 40}, {"ora", 0.6f, 50, 80}, {"card", 0.95f, 90, 130}});
  laid.lefts.pop_back();
  bool whole = false;
  EXPECT_TRUE(doubtfulSpans(laid.text, laid.confidences, laid.lefts, laid.rights, 600, 0.85f, whole).empty());
  EXPECT_TRUE(whole);
}

TEST(SpanWords, ASpansWordsAndConfidencesAndTheirMendedWordsBack) {
  const LaidLine laid = laidOut({{"Pick", 0.95f, 0, 40}, {"ora", 0.6f, 50, 80}, {"card", 0.95f, 90, 130},
                                 {"now", 0.95f, 140, 170}, {"tor", 0.5f, 180, 210}, {"me", 0.95f, 220, 240}});
  const WordSpan first{0, 2, 0, 85}, second{3, 5, 135, 240};
  EXPECT_EQ(wordsOfSpan(laid.text, first), "Pick ora card");
  EXPECT_EQ(confidencesOfSpan(laid.text, laid.confidences, second),
            (std::vector<float>{0.95f, 0.95f, 0.95f, 0.5f, 0.5f, 0.5f, 0.95f, 0.95f}));
  EXPECT_EQ(withSpanWords(laid.text, {first, second}, {"Pick or a card", "now for me"}),
            "Pick or a card now for me");
  EXPECT_EQ(withSpanWords(laid.text, {second}, {"now for me"}), "Pick ora card now for me");
}

TEST(TextOfGlyphs, WordsSpacedAndABlankOfHalfALetterIsASpace) {
  struct Case {
    const char* what;
    std::vector<LineGlyph> glyphs;
    const char* text;
  };
  // Letters and digits 20 pixels tall: a blank from 10 pixels is a space.
  const Case cases[] = {
      {"the engine's word spaces",
       {glyph("L", 0, 10, 20), glyph("v", 12, 10, 14), glyph("3", 40, 10, 20, true)},
       "Lv 3"},
      {"a spaced dash the engine ran into its neighbours",
       {glyph("1", 0, 8, 20), glyph("2", 10, 8, 20), glyph("-", 30, 8, 3), glyph("5", 50, 8, 20)},
       "12 - 5"},
      {"letters of a word stand closer",
       {glyph("w", 0, 10, 14), glyph("o", 12, 10, 14), glyph("r", 29, 6, 14), glyph("d", 36, 10, 20)},
       "word"},
      {"ideographs far apart are not split",
       {glyph("出", 0, 20, 20), glyph("口", 40, 20, 20), glyph("3", 80, 10, 20)},
       "出口3"},
      {"nor is a digit from an ideograph",
       {glyph("3", 0, 10, 20), glyph("号", 30, 20, 20)},
       "3号"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textOfGlyphs(c.glyphs), c.text) << c.what;
  }
}

// A line's inked columns drawn as text: '#' a column with ink.
std::vector<bool> columns(const std::string& drawn) {
  std::vector<bool> inked;
  for (char c : drawn) inked.push_back(c == '#');
  return inked;
}

TEST(SpacedByGaps, ABlankOfAQuarterOfTheLettersHeightIsASpaceBesideChinese) {
  // Letters 20 pixels high: a blank of 5 pixels beside an ideograph is a
  // space, one of 6 between Latin letters.
  const std::string wide = "###########......#####";     // glyphs at 5 and 19, blank 6
  const std::string narrow = "###########..#####";         // glyphs at 5 and 15, blank 2
  const std::string wider = "###########.......#####";    // blank 7
  struct Case {
    const char* what;
    const char* text;
    std::string drawn;
    std::vector<float> centres;
    const char* out;
  };
  const Case cases[] = {
      {"a wide blank between an ideograph and a letter", "中a", wide, {5, 19}, "中 a"},
      {"and between a letter or an ASCII mark and an ideograph", "/中", wide, {5, 19}, "/ 中"},
      {"none for a narrow one", "中a", narrow, {5, 15}, "中a"},
      {"where the recogniser's own space goes", "中 a", narrow, {5, 15}, "中a"},
      {"a space the recogniser missed between two letters", "ab", wider, {5, 20}, "a b"},
      {"one it read there stays", "a b", narrow, {5, 15}, "a b"},
      {"letters close together are one word", "ab", narrow, {5, 15}, "ab"},
      {"a blank beside a narrow figure splits no number", "15", wider, {5, 20}, "15"},
      {"nor beside a colon the recogniser read for a full-width one", ":中", wide, {5, 19}, ":中"},
      {"nor between two ideographs", "中文", wide, {5, 19}, "中文"},
      {"centres outside the line are taken into it", "中a", wide, {-4, 40}, "中 a"},
      {"centres that do not fit the reading leave it", "中a", wide, {5}, "中a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spacedByGaps(c.text, c.centres, columns(c.drawn), 20), c.out) << c.what;
  }
  EXPECT_EQ(spacedByGaps("中a", {5, 19}, columns(wide), 0), "中a") << "no height";
  EXPECT_EQ(spacedByGaps("中a", {5, 19}, {}, 20), "中a") << "no columns";
}

// A line `width` columns wide, inked but for the blanks given (first and
// last column of each).
std::vector<bool> inkedBut(int width, std::initializer_list<std::pair<int, int>> blanks) {
  std::vector<bool> inked(width, true);
  for (const auto& [first, last] : blanks) {
    for (int x = first; x <= last; ++x) inked[x] = false;
  }
  return inked;
}

TEST(SpacedByGaps, AMarkWithAFullWidthTwinTakesTheFormItsWidthShows) {
  // Ideographs at a pitch of 20 columns, letters 20 high.
  struct Case {
    const char* what;
    const char* text;
    std::vector<float> centres;
    std::vector<bool> inked;
    const char* out;
  };
  const Case cases[] = {
      {"a comma a whole cell wide is full-width", "一二三四,五", {10, 30, 50, 70, 90, 110},
       inkedBut(120, {}), "一二三四，五"},
      {"one a third of a cell wide is ASCII", "一二三四，五", {10, 30, 50, 70, 77, 87}, inkedBut(120, {}),
       "一二三四,五"},
      {"and takes the space its blank shows", "一二三四，五", {10, 30, 50, 70, 77, 97},
       inkedBut(120, {{80, 92}}), "一二三四, 五"},
      {"so do brackets", "一二三四（a）五", {10, 30, 50, 70, 77, 84, 91, 101}, inkedBut(120, {}),
       "一二三四(a)五"},
      {"a mark that ends the line stays as it was read", "一二三四（a）", {10, 30, 50, 70, 77, 84, 91},
       inkedBut(120, {}), "一二三四(a）"},
      {"a line too short to show its pitch leaves its marks", "一二，三", {10, 30, 37, 47}, inkedBut(60, {}),
       "一二，三"},
      {"so does one between two Latin letters", "一二三四五 a，b", {10, 30, 50, 70, 90, 105, 110, 115},
       inkedBut(120, {{96, 101}}), "一二三四五 a，b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spacedByGaps(c.text, c.centres, c.inked, 20), c.out) << c.what;
  }
}

}  // namespace
}  // namespace brindlow
