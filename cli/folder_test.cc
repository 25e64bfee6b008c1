#include "cli/folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brindlow {
namespace {

TEST(IsImageName, CaseSensitiveWholeNameSuffix) {
  const std::pair<const char*, bool> cases[] = {
      {"a.png", true},        {"a.jpg", true},       {".png", true},
      {"._shot.png", true},   {"set.jpg", true},     {"x.tar.png", true},
      {"photo.PNG", false},   {"photo.jpeg", false}, {"photo.gif", false},
      {"photo.Jpg", false},   {"png", false},        {"a.png.txt", false},
      {"a.pngx", false},      {"", false},           {"apng", false},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(isImageName(name), expected) << name;
  }
}

TEST(SelectImageNames, FiltersAndSortsByCodePoint) {
  EXPECT_EQ(selectImageNames({"B.png", "a.png", "10.jpg", "9.jpg", "notes.txt", "photo.PNG"}),
            (std::vector<std::string>{"10.jpg", "9.jpg", "B.png", "a.png"}));
  // Scalar-value order, not a locale's: U+00E9 before U+4E2D, both after z.
  EXPECT_EQ(selectImageNames({"\xe4\xb8\xad.png", "z.png", "\xc3\xa9.png", "Z.png"}),
            (std::vector<std::string>{"Z.png", "z.png", "\xc3\xa9.png", "\xe4\xb8\xad.png"}));
}

TEST(SelectImageNames, ComparesCanonicalForms) {
  const std::string composed = "\xc3\xa9t\xc3\xa9.png";     // é as one code point
  const std::string decomposed = "e\xcc\x81t\xc3\xa9.png";  // e + combining acute
  // Decomposed, the name would sort before "f.png"; its NFC form sorts after.
  EXPECT_EQ(selectImageNames({decomposed, "f.png"}),
            (std::vector<std::string>{"f.png", decomposed}));
  // Names that normalise alike are both kept, in raw byte order.
  EXPECT_EQ(selectImageNames({composed, decomposed}),
            (std::vector<std::string>{decomposed, composed}));
}

TEST(SelectImageNames, InvalidUtf8SortsByRawBytesDeterministically) {
  const std::string bad = "\xff.png";
  const std::string good = "a.png";
  EXPECT_EQ(selectImageNames({bad, good}), (std::vector<std::string>{good, bad}));
  EXPECT_EQ(selectImageNames({good, bad}), (std::vector<std::string>{good, bad}));
  EXPECT_TRUE(nameOrderLess(good, bad));
  EXPECT_FALSE(nameOrderLess(bad, bad));
}

}  // namespace
}  // namespace brindlow
