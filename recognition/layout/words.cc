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
