/*
 * Pins down the character classes at their edges and the decoding of malformed UTF-8. The class
 * table checks isCjk as the union of the other two tests, so a character may belong to both.
 */
#include "recognition/layout/script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brindlow {
namespace {

TEST(HasCjk, FindsIdeographsAndFullWidthForms) {
  EXPECT_TRUE(hasCjk("输出文件"));
  EXPECT_TRUE(hasCjk("Level：3"));
  EXPECT_FALSE(hasCjk("Level 3 \u00e9t\u00e9"));
  EXPECT_FALSE(hasCjk(""));
  // A full-width mark alone is no ideograph: an English line read with one.
  EXPECT_TRUE(hasIdeograph("Level 3 级"));
  EXPECT_FALSE(hasIdeograph("j， ioList[j]"));
}

TEST(ScriptClasses, IdeographsOfEveryHanBlock) {
  struct Case {
    char32_t c;
    bool ideograph, punctuation;
  };
  // U+3007 is an ideograph that lies in the punctuation block, so both flags are set. U+17000 is
  // ideographic but Tangut, and U+2F00 is a Han radical without the Ideographic property, so
  // neither counts as an ideograph.
  const Case cases[] = {
      {U'中', true, false},      {0x3400, true, false},  {0x9fff, true, false},
      {0xf900, true, false},     {0x20000, true, false}, {0x2a700, true, false},
      {0x2f800, true, false},    {0x31350, true, false}, {0x3007, true, true},
      {U'，', false, true},      {U'。', false, true},   {0xff1a, false, true},
      {U'a', false, false},      {U'é', false, false},   {0x17000, false, false},
      {0x2f00, false, false},    {0xffffffff, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isIdeograph(c.c), c.ideograph) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(isCjkPunctuation(c.c), c.punctuation) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(isCjk(c.c), c.ideograph || c.punctuation) << std::hex << static_cast<unsigned>(c.c);
  }
  EXPECT_TRUE(hasCjk("\xf0\xa0\x80\x80"));  // U+20000, Extension B
}

TEST(CodePoints, InvalidBytesStandForThemselves) {
  // The byte 0xff yields one element of its own value, and decoding picks up again at the next
  // byte, where the three-byte character is read whole.
  EXPECT_EQ(codePoints("a\xff\xe4\xb8\xad"), (std::vector<char32_t>{U'a', 0xff, U'中'}));
  EXPECT_EQ(lastCodePoint("ab\xe4\xb8\xad"), U'中');
  EXPECT_EQ(firstCodePoint(""), 0u);
  std::string out;
  appendUtf8(out, 0x20000);
  EXPECT_EQ(out, "\xf0\xa0\x80\x80");
}

}  // namespace
}  // namespace brindlow
