// The folder a run reads: its entries, which of them are images, and the
// order they are read in.
#ifndef BRINDLOW_CLI_FOLDER_H_
#define BRINDLOW_CLI_FOLDER_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace brindlow {

// A folder opened once and listed through its descriptor, which is kept so
// that its entries are opened relative to it (openat): an entry is then
// reached whatever the length of the folder's path.
struct Folder {
  Folder() = default;
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  int fd = -1;  // O_DIRECTORY, close-on-exec; -1 when the folder could not be opened
  // Names (not paths) of the direct entries, hidden ones included, without
  // "." and "..", in the order the file system gives.
  std::vector<std::string> entries;
  int error = 0;  // the errno of the failed open or listing; 0 when listed whole
};

// A folder as the file system knows it, by device and inode.
struct FolderId {
  dev_t dev = 0;
  ino_t ino = 0;
};

// The folder open at `fd`; false when fstat fails.
bool folderId(int fd, FolderId* id);

// Opens `path` as a folder and lists it. A path that is missing, not a
// folder or not readable, or a listing cut short (EMFILE, EIO, ...) sets
// `error`; an existing folder with no entries is no error.
Folder listFolder(const std::string& path);

// True when the whole name ends in ".png" or ".jpg" (case-sensitive); or,
// when `suffixes` ("--ext": lower case, without the dot) are given, in "."
// and one of them, compared without regard to ASCII case (".JPG" is "jpg").
bool isImageName(const std::string& name, const std::vector<std::string>& suffixes = {});

// Name order: the NFC forms compared by Unicode scalar value (UTF-8 byte
// order); a name that is not valid UTF-8 takes its raw bytes as its form.
// Names whose forms are equal are ordered by their raw bytes.
bool nameOrderLess(const std::string& a, const std::string& b);

// The image names among `entries` (by isImageName with `suffixes`), sorted
// by nameOrderLess.
std::vector<std::string> selectImageNames(const std::vector<std::string>& entries,
                                          const std::vector<std::string>& suffixes = {});

// One input of a tree: its path below the tree's root, names joined by "/".
struct TreeEntry {
  std::string path;
  // 0 for an image name; for a sub-folder that could not be opened or
  // listed, the errno of that failure (its record says so).
  int error = 0;
};

// A folder's whole tree ("--recursive").
struct Tree {
  std::vector<TreeEntry> entries;  // in reading order
  std::vector<FolderId> folders;   // the root and every sub-folder listed
};

// The image names (by isImageName with `suffixes`) of the listed folder
// `root` and of every folder below it, and the sub-folders that cannot be
// listed, in the order of their paths compared name by name with
// nameOrderLess ("a/z.png" before "a.png", as "a" sorts before "a.png").
// A sub-folder is an entry that is a folder itself (not followed if it is a
// symbolic link): a link to a folder is an entry like a file, chosen by its
// name and never entered, and a folder met again below itself (a bind
// mount) is not entered again, so the walk ends. Hidden folders are
// entered. Each folder open while its sub-folders are walked holds one
// descriptor.
Tree listTree(const Folder& root, const std::vector<std::string>& suffixes = {});

}  // namespace brindlow

#endif  // BRINDLOW_CLI_FOLDER_H_
