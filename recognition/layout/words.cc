#include "recognition/layout/words.h"

#include <algorithm>
#include <cstring>

#include "recognition/layout/script.h"

namespace brindlow {
namespace {

bool isOneOf(char32_t c, const char* signs) {
  return c > 0 && c < 0x80 && std::strchr(signs, static_cast<int>(c)) != nullptr;
}

// ASCII signs that may start what follows a space ("用 (可选)", "# 在") or
// end what comes before one ("进行. 大多数"). Quotes are left out: the same
// sign opens and closes.
bool opensText(char32_t c) { return isOneOf(c, "([{<#^$@~"); }
bool closesText(char32_t c) { return isOneOf(c, ")]}>.,;:!?%#"); }

// Arrays of characters, not of pointers: nothing here is writable data.
constexpr char kOperators[][4] = {"-", "+", "=", "/", "<", ">", "~", "|",
                                  "&", "*", "\u2013", "\u2014", "\u00d7"};

bool isOperator(const std::string& glyph) {
  return std::any_of(std::begin(kOperators), std::end(kOperators),
                     [&](const char* op) { return glyph == op; });
}

}  // namespace

bool scriptGap(const Glyph& before, const Glyph& after, int lineHeight) {
  const char32_t a = lastCodePoint(before.text), b = firstCodePoint(after.text);
  const bool change = (isIdeograph(a) && (isLatinOrDigit(b) || opensText(b))) ||
                      ((isLatinOrDigit(a) || closesText(a)) && isIdeograph(b));
  return change && after.blankBefore > kScriptGap * lineHeight;
}

void mendFullWidthBrackets(std::vector<Word>& words, int lineHeight) {
  std::vector<Glyph*> glyphs;
  for (Word& word : words) {
    for (Glyph& glyph : word.glyphs) {
      if (!glyph.text.empty()) glyphs.push_back(&glyph);
    }
  }
  const auto cjk = [](char32_t c) { return isIdeograph(c) || isCjkPunctuation(c); };
  const auto wide = [lineHeight](int blank) { return blank >= kFullWidthBlank * lineHeight; };
  // Full-width by its own blanks: the one before it, and the one before the
  // glyph after it.
  const auto fullWidth = [&](size_t i) {
    const bool before = i > 0 && wide(glyphs[i]->blankBefore) &&
                        cjk(lastCodePoint(glyphs[i - 1]->text));
    const bool after = i + 1 < glyphs.size() && wide(glyphs[i + 1]->blankBefore) &&
                       cjk(firstCodePoint(glyphs[i + 1]->text));
    return before || after;
  };
  constexpr const char* kOpen = "\uff08";   // （
  constexpr const char* kClose = "\uff09";  // ）
  std::vector<size_t> open;  // the openers not yet closed, innermost last
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const std::string& text = glyphs[i]->text;
    if (text == "(" || text == "\u3008") {
      open.push_back(i);
    } else if (text == ")" || text == kClose) {
      const bool paired = !open.empty();
      const size_t opener = paired ? open.back() : 0;
      if (paired) open.pop_back();
      const bool full = text == kClose || fullWidth(i) || (paired && fullWidth(opener));
      if (full) {
        glyphs[i]->text = kClose;
        if (paired) glyphs[opener]->text = kOpen;
      }
    }
  }
  // Openers left unclosed stand on their own blanks; a lone "〈" is one.
  for (size_t i : open) {
    if (glyphs[i]->text == "(" && fullWidth(i)) glyphs[i]->text = kOpen;
  }
}

std::string wordText(const Word& word, int lineHeight) {
  std::string text;
  const Glyph* previous = nullptr;
  for (const Glyph& glyph : word.glyphs) {
    if (glyph.text.empty()) continue;
    if (previous && (isOperator(previous->text) || isOperator(glyph.text)) &&
        !isCjk(lastCodePoint(previous->text)) && !isCjk(firstCodePoint(glyph.text)) &&
        glyph.box.left - previous->box.right > kOperatorGap * lineHeight) {
      text += ' ';
    } else if (previous && scriptGap(*previous, glyph, lineHeight)) {
      text += ' ';
    }
    text += glyph.text;
    previous = &glyph;
  }
  return text;
}

const Glyph* firstGlyph(const Word& word) {
  for (const Glyph& glyph : word.glyphs) {
    if (!glyph.text.empty()) return &glyph;
  }
  return nullptr;
}

const Glyph* lastGlyph(const Word& word) {
  for (auto it = word.glyphs.rbegin(); it != word.glyphs.rend(); ++it) {
    if (!it->text.empty()) return &*it;
  }
  return nullptr;
}

}  // namespace brindlow
