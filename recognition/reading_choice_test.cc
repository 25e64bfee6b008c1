// The choice of a line's reading, one row a line: the three readings as the
// recognisers would give them, the text kept, and which readings the choice
// took (E: Tesseract's English model, C: its Chinese model, L: the learned
// recogniser), since a reading taken for nothing is where a page's time goes.
#include "recognition/reading_choice.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "recognition/layout/script.h"

namespace brindlow {
namespace {

// Tesseract's reading of a line: its words with their confidences.
LineText tesseract(std::initializer_list<std::pair<const char*, float>> words) {
  LineText line;
  float sum = 0;
  for (const auto& [word, confidence] : words) {
    if (!line.text.empty()) line.text += ' ';
    line.text += word;
    for (size_t i = 0; i < codePoints(word).size(); ++i) line.letterConfidences.push_back(confidence);
    sum += confidence;
  }
  if (words.size() > 0) line.confidence = sum / static_cast<float>(words.size());
  return line;
}

// The learned reading, each of its characters as sure as the whole.
NeuralReading learned(const std::string& text, float confidence) {
  NeuralReading reading{text, text.empty() ? 0.f : confidence, {}, {}};
  for (char32_t c : codePoints(text)) {
    if (c != U' ') reading.probabilities.push_back(confidence);
  }
  return reading;
}

struct Case {
  const char* line;
  PageGuess page;
  LineText english;
  LineText chinese;
  NeuralReading neural;
  const char* kept;  // nullptr: nothing kept
  const char* taken;
  // What the line's blanks make of the learned reading's spaces; nullptr:
  // they leave them.
  const char* gaps = nullptr;
};

TEST(ChooseReading, KeepsTheLikelierReadingAndTakesNoReadingItDoesNotUse) {
  const Case cases[] = {
      {"a sure English line is Tesseract's alone", PageGuess::latin,
       tesseract({{"Level", 0.96f}, {"3", 0.94f}}), {}, {}, "Level 3", "E"},
      {"a doubtful word of a sure line is mended by the surer learned reading", PageGuess::latin,
       tesseract({{"Pick", 0.97f}, {"ora", 0.80f}, {"card", 0.99f}, {"now", 0.98f},
                  {"please", 0.97f}, {"today", 0.98f}}),
       {}, learned("Pick or a card now please today", 0.95f), "Pick or a card now please today", "EL"},
      {"a learned reading of Chinese mends no English word", PageGuess::latin,
       tesseract({{"Pick", 0.97f}, {"ora", 0.80f}, {"card", 0.99f}, {"now", 0.98f},
                  {"please", 0.97f}, {"today", 0.98f}}),
       {}, learned("挑一张卡", 0.95f), "Pick ora card now please today", "EL"},
      {"an unsure English line takes the surer learned reading, with its spaces", PageGuess::latin,
       tesseract({{"Levcl", 0.70f}, {"3", 0.70f}}), {}, learned("Level3", 0.90f), "Level 3", "EL"},
      {"an unsure English line stays when the learned one is less sure", PageGuess::latin,
       tesseract({{"Levcl", 0.70f}, {"3", 0.70f}}), {}, learned("Lcvel3", 0.60f), "Levcl 3", "EL"},
      {"nothing kept when both are unsure", PageGuess::latin,
       tesseract({{"~~", 0.30f}}), {}, learned("iii", 0.45f), nullptr, "EL"},
      {"nothing read, nothing kept", PageGuess::latin, {}, {}, {}, nullptr, "EL"},
      {"Chinese on a page not yet Chinese is learned", PageGuess::latin,
       tesseract({{"fRSS", 0.50f}}), tesseract({{"你好世界。", 0.90f}}), learned("你好世界", 0.90f),
       "你好世界", "EL"},
      {"Chinese is kept over a surer English misreading", PageGuess::latin,
       tesseract({{"fRSS", 0.60f}}), tesseract({{"你好世界", 0.85f}}), learned("你好世界", 0.55f),
       "你好世界", "EL"},
      {"a line mixing Chinese and Latin takes the spaces of its blanks", PageGuess::latin,
       tesseract({{"RA", 0.40f}, {"3.2", 0.60f}}), tesseract({{"版本", 0.90f}, {"3.2", 0.90f}, {"发布", 0.90f}}),
       learned("版本3.2发布", 0.90f), "版本 3.2 发布", "EL", "版本 3.2 发布"},
      {"on a Chinese page a sure learned line of Chinese is its own", PageGuess::chinese,
       {}, tesseract({{"你好世界。", 0.95f}}), learned("你好世界。", 0.90f), "你好世界。", "L"},
      {"so is one mixing Chinese and Latin, with the spaces of its blanks", PageGuess::chinese,
       {}, tesseract({{"版本", 0.95f}, {"3.2", 0.95f}, {"发布", 0.95f}}), learned("版本3.2发布", 0.95f),
       "版本 3.2 发布", "L", "版本 3.2 发布"},
      {"on a Chinese page a line of English goes on to the English model", PageGuess::chinese,
       tesseract({{"Version", 0.96f}, {"3", 0.95f}}), tesseract({{"Version3", 0.95f}}),
       learned("Version3", 0.90f), "Version 3", "LE"},
      {"an English line the English model is unsure of is learned, with its spaces", PageGuess::chinese,
       tesseract({{"Vcrsion", 0.70f}, {"3", 0.70f}}), tesseract({{"Version3", 0.95f}}),
       learned("Version3", 0.90f), "Version 3", "LE"},
      {"an unsure learned line gives way to a sure Chinese model", PageGuess::chinese,
       {}, tesseract({{"你好世界。", 0.95f}}), learned("你好世", 0.45f), "你好世界。", "LC"},
      {"and goes on to the English model where that is unsure too", PageGuess::chinese,
       tesseract({{"fRSS", 0.45f}}), tesseract({{"你奷", 0.50f}}), learned("你好", 0.40f), "fRSS", "LCE"},
  };
  for (const Case& c : cases) {
    std::string taken;
    LineReadings readings;
    readings.readLatin = [&] {
      taken += 'E';
      return c.english;
    };
    readings.readChinese = [&] {
      taken += 'C';
      return c.chinese;
    };
    readings.readNeural = [&] {
      taken += 'L';
      return c.neural;
    };
    readings.gapSpaced = [&](const NeuralReading& neural) { return c.gaps ? std::string(c.gaps) : neural.text; };
    const std::optional<Candidate> kept = chooseReading(readings, c.page);
    if (c.kept) {
      ASSERT_TRUE(kept.has_value()) << c.line;
      EXPECT_EQ(kept->string, c.kept) << c.line;
    } else {
      EXPECT_FALSE(kept.has_value()) << c.line << ": " << kept->string;
    }
    EXPECT_EQ(taken, c.taken) << c.line;
  }
}

// A sure line of Tesseract's with its glyphs' edges: each word 40 pixels
// wide and 10 from the next, its letters sharing its width.
LineText laidOut(std::initializer_list<std::pair<const char*, float>> words) {
  LineText line = tesseract(words);
  int left = 0;
  for (const auto& [word, confidence] : words) {
    const int letters = static_cast<int>(codePoints(word).size());
    for (int i = 0; i < letters; ++i) {
      line.letterLefts.push_back(left + 40 * i / letters);
      line.letterRights.push_back(left + 40 * (i + 1) / letters);
    }
    left += 50;
  }
  return line;
}

TEST(ChooseReading, ADoubtfulWordOfALongLineHasOnlyItsPartReadAgain) {
  LineReadings readings;
  readings.width = 500;
  std::string taken;
  readings.readLatin = [] {
    return laidOut({{"The", 0.97f}, {"quick", 0.96f}, {"brown", 0.97f}, {"fox", 0.95f}, {"jumps", 0.96f},
                    {"ovcr", 0.70f}, {"the", 0.98f}, {"lazy", 0.97f}, {"dog", 0.96f}, {"today", 0.98f}});
  };
  readings.readNeural = [&] {
    taken += "whole ";
    return learned("The quick brown fox jumps over the lazy dog today", 0.95f);
  };
  readings.readNeuralSpan = [&](int left, int right) {
    taken += std::to_string(left) + "-" + std::to_string(right) + " ";
    return learned("fox jumps over the lazy", 0.95f);
  };
  std::optional<Candidate> kept = chooseReading(readings, PageGuess::latin);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->string, "The quick brown fox jumps over the lazy dog today");
  // The doubtful word and two either side, halfway into the blanks beyond.
  EXPECT_EQ(taken, "145-395 ");

  // Doubtful words over most of the line: the whole line is read.
  LineReadings most = readings;
  most.latin.reset();
  taken.clear();
  most.readLatin = [] {
    return laidOut({{"Thc", 0.70f}, {"quick", 0.96f}, {"brown", 0.97f}, {"fux", 0.75f}, {"jumps", 0.96f},
                    {"ovcr", 0.70f}, {"the", 0.98f}, {"lazy", 0.97f}, {"dog", 0.96f}, {"today", 0.98f}});
  };
  kept = chooseReading(most, PageGuess::latin);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->string, "The quick brown fox jumps over the lazy dog today");
  EXPECT_EQ(taken, "whole ");

  // On a page of Chinese the learned recogniser has read the whole line
  // first: the mend takes that reading, and reads no part again.
  LineReadings chinesePage = readings;
  chinesePage.latin.reset();
  taken.clear();
  kept = chooseReading(chinesePage, PageGuess::chinese);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->string, "The quick brown fox jumps over the lazy dog today");
  EXPECT_EQ(taken, "whole ");
}

TEST(ChooseReading, WithoutAChineseModelAnUnsureLearnedLineGoesOnToTheEnglishModel) {
  LineReadings readings;
  readings.readLatin = [] { return tesseract({{"fRSS", 0.50f}}); };
  readings.readNeural = [] { return learned("你好", 0.40f); };
  const std::optional<Candidate> kept = chooseReading(readings, PageGuess::chinese);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->string, "fRSS");
}

}  // namespace
}  // namespace brindlow
