#include "recognition/layout/spaces.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "recognition/layout/script.h"

namespace brindlow {
namespace {

// The longest pair of lines compared; a longer pair is left as it is (the
// table grows with the product of the lengths).
constexpr size_t kMostCells = 4'000'000;

// For each element of `b`, the index of the element of `a` a longest common
// subsequence pairs it with, or -1.
std::vector<int> alignment(const std::vector<char32_t>& a, const std::vector<char32_t>& b) {
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<int>> length(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m; j-- > 0;) {
      length[i][j] = a[i] == b[j] ? length[i + 1][j + 1] + 1
                                  : std::max(length[i + 1][j], length[i][j + 1]);
    }
  }
  std::vector<int> pairedWith(m, -1);
  size_t i = 0, j = 0;
  while (i < n && j < m) {
    if (a[i] == b[j]) {
      pairedWith[j] = static_cast<int>(i);
      ++i;
      ++j;
    } else if (length[i + 1][j] >= length[i][j + 1]) {
      ++i;
    } else {
      ++j;
    }
  }
  return pairedWith;
}

// The code points of `text` without its spaces, and the positions (in that
// list) of the characters a space stands before.
std::vector<char32_t> withoutSpaces(const std::string& text, std::set<size_t>& spaceBefore) {
  std::vector<char32_t> letters;
  for (char32_t c : codePoints(text)) {
    if (c == U' ') {
      if (!letters.empty()) spaceBefore.insert(letters.size());
    } else {
      letters.push_back(c);
    }
  }
  return letters;
}

// The share of matching characters of two readings, `a` and `b` letters
// long, that `pairedWith` (alignment's) pairs, as kSameLine takes it.
double matchShare(const std::vector<int>& pairedWith, size_t a, size_t b) {
  size_t matches = 0;
  for (int paired : pairedWith) matches += paired >= 0;
  return 2.0 * matches / (a + b);
}

// A reading split into words: its characters without spaces, the word each
// belongs to, and how sure the word is (its least sure character).
struct Words {
  std::vector<char32_t> letters;
  std::vector<int> wordOf;
  std::vector<float> sureness;
};

Words wordsOf(const std::string& text, const std::vector<float>& letterSureness) {
  Words words;
  std::set<size_t> spaceBefore;
  words.letters = withoutSpaces(text, spaceBefore);
  int word = 0;
  for (size_t i = 0; i < words.letters.size(); ++i) {
    if (i > 0 && spaceBefore.count(i)) ++word;
    words.wordOf.push_back(word);
  }
  words.sureness.assign(words.letters.empty() ? 0 : word + 1, 1.0f);
  for (size_t i = 0; i < words.letters.size() && i < letterSureness.size(); ++i) {
    float& least = words.sureness[words.wordOf[i]];
    least = std::min(least, letterSureness[i]);
  }
  return words;
}

}  // namespace

std::string transferSpaces(const std::string& characters, const std::string& spaces) {
  std::set<size_t> own, theirs;
  const std::vector<char32_t> a = withoutSpaces(characters, own);
  const std::vector<char32_t> b = withoutSpaces(spaces, theirs);
  if (a.empty() || b.empty() || a.size() * b.size() > kMostCells) return characters;
  const std::vector<int> pairedWith = alignment(a, b);
  if (matchShare(pairedWith, a.size(), b.size()) < kSameLine) return characters;
  std::vector<int> inB(a.size(), -1);
  for (size_t j = 0; j < b.size(); ++j) {
    if (pairedWith[j] >= 0) inB[pairedWith[j]] = static_cast<int>(j);
  }
  // Where both readings hold the same two characters side by side, the
  // space between them is the second reading's.
  std::set<size_t> kept;
  for (size_t i = 1; i < a.size(); ++i) {
    const bool together = inB[i - 1] >= 0 && inB[i] == inB[i - 1] + 1;
    if (together ? theirs.count(inB[i]) > 0 : own.count(i) > 0) kept.insert(i);
  }
  std::string out;
  for (size_t i = 0; i < a.size(); ++i) {
    if (kept.count(i)) out += ' ';
    appendUtf8(out, a[i]);
  }
  return out;
}

std::string mendDoubtfulWords(const std::string& sure, const std::vector<float>& sureOf,
                              const std::string& other, const std::vector<float>& otherOf,
                              float doubt) {
  const Words b = wordsOf(sure, sureOf);
  const Words a = wordsOf(other, otherOf);
  if (a.letters.empty() || b.letters.empty() || sureOf.size() != b.letters.size() ||
      otherOf.size() != a.letters.size() || a.letters.size() * b.letters.size() > kMostCells) {
    return sure;
  }
  const std::vector<int> pairedWith = alignment(a.letters, b.letters);
  if (matchShare(pairedWith, a.letters.size(), b.letters.size()) < kSameLine) return sure;

  const size_t wordsA = a.sureness.size(), wordsB = b.sureness.size();
  // shared[w][v]: the characters word w of `other` shares with word v of `sure`.
  std::vector<std::vector<int>> shared(wordsA, std::vector<int>(wordsB, 0));
  for (size_t j = 0; j < b.letters.size(); ++j) {
    if (pairedWith[j] >= 0) ++shared[a.wordOf[pairedWith[j]]][b.wordOf[j]];
  }
  std::vector<std::vector<size_t>> readBy(wordsB);
  std::vector<bool> sharedOut(wordsB, false);
  for (size_t w = 0; w < wordsA; ++w) {
    size_t best = wordsB, touched = 0;
    for (size_t v = 0; v < wordsB; ++v) {
      if (shared[w][v] == 0) continue;
      ++touched;
      if (best == wordsB || shared[w][v] > shared[w][best]) best = v;
    }
    if (best == wordsB) continue;
    readBy[best].push_back(w);
    if (touched > 1) {
      for (size_t v = 0; v < wordsB; ++v) sharedOut[v] = sharedOut[v] || shared[w][v] > 0;
    }
  }

  std::vector<std::string> textA(wordsA), textB(wordsB);
  std::vector<size_t> lengthA(wordsA, 0), lengthB(wordsB, 0);
  for (size_t i = 0; i < a.letters.size(); ++i) {
    appendUtf8(textA[a.wordOf[i]], a.letters[i]);
    ++lengthA[a.wordOf[i]];
  }
  for (size_t i = 0; i < b.letters.size(); ++i) {
    appendUtf8(textB[b.wordOf[i]], b.letters[i]);
    ++lengthB[b.wordOf[i]];
  }
  std::string out;
  for (size_t v = 0; v < wordsB; ++v) {
    if (v > 0) out += ' ';
    size_t letters = 0;
    float least = 1.0f;
    for (size_t w : readBy[v]) {
      letters += lengthA[w];
      least = std::min(least, a.sureness[w]);
    }
    const bool mend = b.sureness[v] < doubt && !readBy[v].empty() && !sharedOut[v] &&
                      letters >= lengthB[v] && least >= b.sureness[v];
    if (!mend) {
      out += textB[v];
      continue;
    }
    for (size_t k = 0; k < readBy[v].size(); ++k) {
      if (k > 0) out += ' ';
      out += textA[readBy[v][k]];
    }
  }
  return out;
}

std::string textOfGlyphs(const std::vector<LineGlyph>& glyphs) {
  int tallest = 0;
  for (const LineGlyph& glyph : glyphs) {
    const char32_t c = firstCodePoint(glyph.text);
    if (isLatinOrDigit(c)) tallest = std::max(tallest, glyph.bottom - glyph.top);
  }
  std::string text;
  const LineGlyph* previous = nullptr;
  for (const LineGlyph& glyph : glyphs) {
    if (glyph.text.empty()) continue;
    if (previous) {
      const bool cjk = isCjk(lastCodePoint(previous->text)) || isCjk(firstCodePoint(glyph.text));
      const bool wide = !cjk && tallest > 0 && glyph.left - previous->right >= kMissedSpace * tallest;
      if (glyph.spaceBefore || wide) text += ' ';
    }
    text += glyph.text;
    previous = &glyph;
  }
  return text;
}

namespace {

// The words of a reading whose words stand one space apart.
std::vector<std::string> wordList(const std::string& text) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

}  // namespace

std::vector<WordSpan> doubtfulSpans(const std::string& text, const std::vector<float>& letterOf,
                                    const std::vector<int>& lefts, const std::vector<int>& rights,
                                    int width, float doubt, bool& whole) {
  whole = false;
  const Words words = wordsOf(text, letterOf);
  const size_t letters = words.letters.size();
  if (letterOf.size() != letters || lefts.size() != letters || rights.size() != letters) {
    whole = true;
    return {};
  }
  const std::vector<float>& sureness = words.sureness;
  // The edges of each word's characters.
  std::vector<int> left(sureness.size(), width), right(sureness.size(), 0);
  for (size_t i = 0; i < letters; ++i) {
    left[words.wordOf[i]] = std::min(left[words.wordOf[i]], lefts[i]);
    right[words.wordOf[i]] = std::max(right[words.wordOf[i]], rights[i]);
  }
  std::vector<WordSpan> spans;
  for (size_t w = 0; w < sureness.size(); ++w) {
    if (sureness[w] >= doubt) continue;
    size_t end = w;
    while (end + 1 < sureness.size() && sureness[end + 1] < doubt) ++end;
    WordSpan span;
    span.first = w > kContextWords ? w - kContextWords : 0;
    span.last = std::min(end + kContextWords, sureness.size() - 1);
    if (!spans.empty() && span.first <= spans.back().last + 1) {
      spans.back().last = span.last;
    } else {
      spans.push_back(span);
    }
    w = end;
  }
  int taken = 0;
  for (WordSpan& span : spans) {
    span.left = span.first == 0 ? 0 : (right[span.first - 1] + left[span.first]) / 2;
    span.right = span.last + 1 == sureness.size() ? width : (right[span.last] + left[span.last + 1] + 1) / 2;
    span.left = std::clamp(span.left, 0, width);
    span.right = std::clamp(span.right, span.left, width);
    taken += span.right - span.left;
  }
  if (!spans.empty() && taken > kMostSpanShare * width) {
    whole = true;
    return {};
  }
  return spans;
}

std::string wordsOfSpan(const std::string& text, const WordSpan& span) {
  const std::vector<std::string> words = wordList(text);
  std::string out;
  for (size_t w = span.first; w <= span.last && w < words.size(); ++w) {
    if (!out.empty()) out += ' ';
    out += words[w];
  }
  return out;
}

std::vector<float> confidencesOfSpan(const std::string& text, const std::vector<float>& letterOf,
                                     const WordSpan& span) {
  const Words words = wordsOf(text, letterOf);
  std::vector<float> out;
  for (size_t i = 0; i < words.letters.size() && i < letterOf.size(); ++i) {
    const size_t word = static_cast<size_t>(words.wordOf[i]);
    if (word >= span.first && word <= span.last) out.push_back(letterOf[i]);
  }
  return out;
}

std::string withSpanWords(const std::string& text, const std::vector<WordSpan>& spans,
                          const std::vector<std::string>& words) {
  const std::vector<std::string> list = wordList(text);
  std::string out;
  size_t next = 0;
  for (size_t w = 0; w < list.size(); ++w) {
    std::string piece = list[w];
    if (next < spans.size() && next < words.size() && w == spans[next].first) {
      piece = words[next];
      w = std::min(spans[next].last, list.size() - 1);
      ++next;
    }
    if (piece.empty()) continue;
    if (!out.empty()) out += ' ';
    out += piece;
  }
  return out;
}

namespace {

// The marks a Chinese line writes full-width and a Latin one in ASCII, each
// at the same place in both lists.
const std::u32string kFullWidthTwins = U"，：；（）！？";
const std::u32string kAsciiTwins = U",:;()!?";

// A Latin letter, digit or ASCII mark whose blanks tell a word space: not
// a comma, colon, semicolon, "!" or "?" unless its width showed it ASCII
// (`ascii`): the recogniser reads the full-width form as ASCII at times,
// whose blank half is no space. A bracket it reads ASCII is one.
bool spacedLikeLatin(char32_t c, bool ascii) {
  static const std::u32string kUnsure = U",:;!?";
  if (ascii) return true;
  if (c <= U' ' || c >= 0x7f) return false;
  return kUnsure.find(c) == std::u32string::npos;
}

bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// The widest run of blank columns from column `from` to `to`, both taken
// into the line.
int widestBlank(const std::vector<bool>& inked, float from, float to) {
  const int last = static_cast<int>(inked.size()) - 1;
  const int a = std::clamp(static_cast<int>(from), 0, last);
  const int b = std::clamp(static_cast<int>(to), 0, last);
  int widest = 0, run = 0;
  for (int x = a; x <= b; ++x) {
    run = inked[x] ? 0 : run + 1;
    widest = std::max(widest, run);
  }
  return widest;
}

// The pitch of the line's Chinese characters: the median distance between
// the centres of two ideographs side by side; 0 where fewer than
// kLeastPitches pairs show it.
float ideographPitch(const std::vector<char32_t>& characters, const std::vector<float>& centres,
                     const std::set<size_t>& spaced) {
  std::vector<float> pitches;
  for (size_t i = 1; i < characters.size(); ++i) {
    if (isIdeograph(characters[i - 1]) && isIdeograph(characters[i]) && spaced.count(i) == 0) {
      pitches.push_back(centres[i] - centres[i - 1]);
    }
  }
  if (pitches.size() < kLeastPitches) return 0;
  std::nth_element(pitches.begin(), pitches.begin() + pitches.size() / 2, pitches.end());
  return pitches[pitches.size() / 2];
}

// Each mark with a full-width twin that stands between two characters, one
// of them an ideograph, set to the form its width shows; true for those
// set ASCII.
std::vector<bool> twinsByWidth(std::vector<char32_t>& characters, const std::vector<float>& centres, float pitch) {
  std::vector<bool> ascii(characters.size(), false);
  if (pitch <= 0) return ascii;
  // Half a character's width in pitches: a full cell for CJK, about half of
  // one for the rest.
  auto half = [](char32_t c) { return isCjk(c) ? 0.5 : 0.25; };
  for (size_t i = 1; i + 1 < characters.size(); ++i) {
    size_t twin = kFullWidthTwins.find(characters[i]);
    if (twin == std::u32string::npos) twin = kAsciiTwins.find(characters[i]);
    if (twin == std::u32string::npos) continue;
    const char32_t before = characters[i - 1], after = characters[i + 1];
    if (!isIdeograph(before) && !isIdeograph(after)) continue;
    const double width = (centres[i + 1] - centres[i - 1]) / pitch - half(before) - half(after);
    ascii[i] = width < kFullWidthMark;
    characters[i] = ascii[i] ? kAsciiTwins[twin] : kFullWidthTwins[twin];
  }
  return ascii;
}

}  // namespace

std::string spacedByGaps(const std::string& text, const std::vector<float>& centres,
                         const std::vector<bool>& inked, int height) {
  std::set<size_t> spaced;
  std::vector<char32_t> characters = withoutSpaces(text, spaced);
  if (characters.size() != centres.size() || inked.empty() || height <= 0) return text;
  const std::vector<bool> ascii = twinsByWidth(characters, centres, ideographPitch(characters, centres, spaced));
  std::string out;
  for (size_t i = 0; i < characters.size(); ++i) {
    if (i > 0) {
      const char32_t a = characters[i - 1], b = characters[i];
      const bool aLatin = spacedLikeLatin(a, ascii[i - 1]), bLatin = spacedLikeLatin(b, ascii[i]);
      bool space = spaced.count(i) > 0;
      const bool boundary = (isIdeograph(a) && bLatin) || (aLatin && isIdeograph(b));
      const bool latin = aLatin && bLatin && !(isDigit(a) && isDigit(b));
      if (boundary || (latin && !space)) {
        const int blank = widestBlank(inked, centres[i - 1], centres[i]);
        space = blank >= (boundary ? kBoundarySpace : kLatinSpace) * height;
      }
      if (space) out += ' ';
    }
    appendUtf8(out, characters[i]);
  }
  return out;
}

}  // namespace brindlow
