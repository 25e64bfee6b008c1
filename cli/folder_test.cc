/*
 * Checks folder listing against a real directory tree, and the choice and order of image names
 * against literal lists. The listing test builds its tree under /tmp, runs a table of good and bad
 * paths through listFolder, and follows the descriptor through a move. The name tests touch no
 * files: they cover the default and the given suffixes, then sorting by code point, by canonical
 * form and by raw bytes.
 */
#include "cli/folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace brindlow {
namespace {

TEST(ListFolder, ListsThroughADescriptorKeptForTheEntries) {
  char name[] = "/tmp/brindlow-folder-XXXXXX";
  const std::string root = mkdtemp(name);
  const std::string folder = root + "/folder";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((root + "/empty").c_str(), 0755), 0);
  // One image, one hidden image and one file that is no image: the listing must return all three,
  // since filtering by name is a separate step.
  for (const char* entry : {"a.png", ".hidden.jpg", "notes.txt"}) {
    int fd = open((folder + "/" + entry).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  // The target is relative, so it resolves from the link's own directory, root, and reaches
  // root/folder.
  ASSERT_EQ(symlink("folder", (root + "/link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (root + "/dangling").c_str()), 0);

  const struct {
    std::string path;
    int error;
    std::vector<std::string> entries;  // sorted
  } cases[] = {
      {folder, 0, {".hidden.jpg", "a.png", "notes.txt"}},
      {root + "/link", 0, {".hidden.jpg", "a.png", "notes.txt"}},  // links are followed
      {root + "/empty", 0, {}},
      {root + "/missing", ENOENT, {}},
      {folder + "/a.png", ENOTDIR, {}},
      {root + "/dangling", ENOENT, {}},
      {"", ENOENT, {}},
  };
  for (const auto& c : cases) {
    Folder listed = listFolder(c.path);
    EXPECT_EQ(listed.error, c.error) << c.path;
    // The listing comes in file system order, which can differ between runs, so a copy is sorted
    // before it is compared.
    std::vector<std::string> entries = listed.entries;
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, c.entries) << c.path;
    // In these cases each error comes from the open itself, so a descriptor is held exactly when
    // the error is 0.
    EXPECT_EQ(listed.fd >= 0, c.error == 0) << c.path;
    if (listed.fd < 0) continue;
    // The descriptor is the folder's, close-on-exec, and reaches its entries.
    EXPECT_NE(fcntl(listed.fd, F_GETFD) & FD_CLOEXEC, 0) << c.path;
    struct stat st;
    // Bare names are looked up relative to the descriptor, so this fails if the descriptor is
    // closed or belongs to another folder.
    for (const std::string& entry : c.entries) {
      EXPECT_EQ(fstatat(listed.fd, entry.c_str(), &st, 0), 0) << c.path << " " << entry;
    }
    // Moved, it is closed once, by its last owner.
    const int fd = listed.fd;
    Folder moved = std::move(listed);
    EXPECT_EQ(moved.fd, fd);
    // The source must give up its number, or both destructors would close it, and the second close
    // could hit an unrelated file opened in between.
    EXPECT_EQ(listed.fd, -1);
  }
  // The error code overload does not throw on a file system error, so a failed cleanup does not
  // fail the test.
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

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

// "--ext": the suffixes given, after a dot, in any case; nothing else.
TEST(IsImageName, GivenSuffixesInAnyCase) {
  // "tif" must not admit "a.tiff": the dot is looked for exactly one place before the suffix
  // length, and in "a.tiff" that place holds a "t".
  const std::vector<std::string> camera = {"jpg", "jpeg", "tif"};
  const std::pair<const char*, bool> cases[] = {
      {"IMG_0001.JPG", true}, {"a.jpeg", true},   {"b.JPEG", true},  {"c.Tif", true},
      {".jpg", true},         {"a.png", false},   {"a.tiff", false}, {"jpg", false},
      {"ajpg", false},        {"a.jpg.txt", false}, {"a.jpgx", false}, {"", false},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(isImageName(name, camera), expected) << name;
  }
  // Case is ignored for choosing but not for sorting: "A.jpg" comes before "b.JPG" because byte
  // 0x41 is below 0x62, and the names come back with their case unchanged.
  EXPECT_EQ(selectImageNames({"b.JPG", "a.png", "c.jpeg", "A.jpg"}, camera),
            (std::vector<std::string>{"A.jpg", "b.JPG", "c.jpeg"}));
}

TEST(SelectImageNames, FiltersAndSortsByCodePoint) {
  // Digits are not read as numbers: "10.jpg" precedes "9.jpg" because "1" is below "9", and
  // capitals precede small letters.
  EXPECT_EQ(selectImageNames({"B.png", "a.png", "10.jpg", "9.jpg", "notes.txt", "photo.PNG"}),
            (std::vector<std::string>{"10.jpg", "9.jpg", "B.png", "a.png"}));
  // Scalar-value order, not a locale's: U+00E9 before U+4E2D, both after z.
  EXPECT_EQ(selectImageNames({"\xe4\xb8\xad.png", "z.png", "\xc3\xa9.png", "Z.png"}),
            (std::vector<std::string>{"Z.png", "z.png", "\xc3\xa9.png", "\xe4\xb8\xad.png"}));
}

// The form is only a sort key: the names returned keep their original bytes, which are needed to
// open the files.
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
  // The byte 0xff never occurs in valid UTF-8, so the raw name is the key. Bytes compare as
  // unsigned, which puts 0xff after "a" (0x61); both input orders must give the same result.
  const std::string bad = "\xff.png";
  const std::string good = "a.png";
  EXPECT_EQ(selectImageNames({bad, good}), (std::vector<std::string>{good, bad}));
  EXPECT_EQ(selectImageNames({good, bad}), (std::vector<std::string>{good, bad}));
  EXPECT_TRUE(nameOrderLess(good, bad));
  // A name is not less than itself, as std::sort requires of a comparison.
  EXPECT_FALSE(nameOrderLess(bad, bad));
}

}  // namespace
}  // namespace brindlow
