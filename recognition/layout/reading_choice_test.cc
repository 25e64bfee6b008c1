/*
 * Checks the word comparison and the choice built on it with small pieces whose means can be
 * worked out by hand. The piece helper takes the overall confidence separately from the words, so
 * a case can make the two disagree and show which one decided.
 */
#include "recognition/layout/reading_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brindlow {
namespace {

// A piece whose text is its words joined with spaces.
LinePiece piece(const std::vector<WordReading>& words, float confidence) {
  LinePiece p;
  for (const WordReading& w : words) p.text += (p.text.empty() ? "" : " ") + w.text;
  p.words = words;
  p.confidence = confidence;
  return p;
}

TEST(ConfidenceWhereDifferent, WeighsUnmatchedWordsByCodePoints) {
  // "ab" (2 code points at 0.5) and "中文字" (3 at 0.8): (1.0 + 2.4) / 5.
  EXPECT_FLOAT_EQ(confidenceWhereDifferent({{"ab", 0.5f}, {"x", 0.1f}, {"中文字", 0.8f}},
                                           {{"x", 0.9f}}),
                  0.68f);
}

TEST(ConfidenceWhereDifferent, MatchesEachWordOnce) {
  // The second "to" has no partner left.
  EXPECT_FLOAT_EQ(confidenceWhereDifferent({{"to", 0.9f}, {"to", 0.4f}}, {{"to", 0.2f}}), 0.4f);
  // With no unmatched word, or no words at all, no length is summed and the negative marker comes
  // back instead of a division by zero.
  EXPECT_LT(confidenceWhereDifferent({{"to", 0.9f}}, {{"to", 0.2f}, {"to", 0.3f}}), 0.0f);
  EXPECT_LT(confidenceWhereDifferent({}, {{"to", 0.2f}}), 0.0f);
}

TEST(PreferChineseReading, Cases) {
  // This piece and the next differ only in the third word, four code points in each, so the means
  // compared are 0.30 and 0.60, although the whole-piece confidences of 0.80 and 0.68 point the
  // other way.
  const LinePiece mixedGarbage =
      piece({{"Example", 0.95f}, {"6.", 0.95f}, {"S#R—", 0.30f}, {"TLS", 0.90f}, {"公钥", 0.90f}},
            0.80f);
  const LinePiece mixedRight =
      piece({{"Example", 0.70f}, {"6.", 0.70f}, {"查找一个", 0.60f}, {"TLS", 0.70f}, {"公钥", 0.70f}},
            0.68f);
  // On the differing words alone the Chinese reading would win, 0.40 against 0.20. The first
  // reading holds no CJK, which ends the choice before the words are compared.
  const LinePiece latin = piece({{"file", 0.95f}, {"capabilities", 0.20f}}, 0.58f);
  const LinePiece latinAsChinese = piece({{"file", 0.50f}, {"亿bilities", 0.40f}}, 0.45f);
  const LinePiece chinese = piece({{"和Vi", 0.50f}, {"之间差别的摘要。", 0.60f}}, 0.55f);
  const LinePiece garbage = piece({{"AV", 0.40f}, {"Zaza", 0.50f}, {"MRE.", 0.45f}}, 0.45f);
  const LinePiece noCjk = piece({{"Example", 0.99f}, {"6.", 0.99f}}, 0.99f);
  // In the swapped mixed case the first piece is raised to 0.85, because at its own 0.68 the
  // other's 0.80 would win on the whole piece and the words would never be compared.
  struct Case {
    const char* what;
    LinePiece first, reread;
    bool prefer;
  } cases[] = {
      {"more confident over the whole piece", garbage, chinese, true},
      {"less confident over the whole piece", chinese, garbage, false},
      {"mixed line: more confident where the readings differ", mixedGarbage, mixedRight, true},
      {"mixed line: less confident where they differ", piece(mixedRight.words, 0.85f),
       mixedGarbage, false},
      {"a Latin line is taken only when the whole is more confident", latin, latinAsChinese,
       false},
      {"a reading without Chinese is never taken", garbage, noCjk, false},
      {"the same words", chinese, piece(chinese.words, 0.40f), false},
      {"every first word read alike, one more added",
       mixedRight,
       piece({{"Example", 0.1f}, {"6.", 0.1f}, {"查找一个", 0.1f}, {"TLS", 0.1f}, {"公钥", 0.1f},
              {"和", 0.9f}},
             0.23f),
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(preferChineseReading(c.first, c.reread), c.prefer) << c.what;
  }
}

}  // namespace
}  // namespace brindlow
