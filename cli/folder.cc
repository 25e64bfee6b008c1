#include "cli/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace brindlow {

Folder::Folder(Folder&& other) noexcept
    : fd(std::exchange(other.fd, -1)), entries(std::move(other.entries)), error(other.error) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    // Without the self check above, a self-move would close the descriptor here and then keep its
    // stale number.
    if (fd >= 0) ::close(fd);
    fd = std::exchange(other.fd, -1);
    entries = std::move(other.entries);
    error = other.error;
  }
  return *this;
}

Folder::~Folder() {
  if (fd >= 0) ::close(fd);
}

bool folderId(int fd, FolderId* id) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  *id = {st.st_dev, st.st_ino};
  return true;
}

namespace {

// The names of the entries of the folder open at `fd`, but "." and "..";
// the errno of a failed listing (then no names), or 0.
int listEntries(int fd, std::vector<std::string>* entries) {
  // The stream takes a descriptor of its own, so that the folder's stays
  // open for openat once the listing is closed.
  const int listed = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DIR* dir = listed < 0 ? nullptr : ::fdopendir(listed);
  if (!dir) {
    const int error = errno;
    if (listed >= 0) ::close(listed);
    return error;
  }
  ::rewinddir(dir);
  int error = 0;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      error = errno;  // 0 at the end of the listing
      break;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    entries->emplace_back(name);
  }
  ::closedir(dir);
  if (error != 0) entries->clear();
  return error;
}

}  // namespace

Folder listFolder(const std::string& path) {
  Folder folder;
  folder.fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder.fd < 0) {
    folder.error = errno;
    return folder;
  }
  folder.error = listEntries(folder.fd, &folder.entries);
  return folder;
}

namespace {

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The NFC form of `name`, or the name itself when it is not valid UTF-8
// (or cannot be normalised).
std::string sortForm(const std::string& name) {
  // Keeps the int32_t casts below in range: a length of INT32_MAX / 4, times three plus one, still
  // fits.
  if (name.size() > static_cast<size_t>(INT32_MAX / 4)) return name;
  UErrorCode error = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&error);
  // UTF-16, as ICU normalises it: at most one unit a byte.
  std::vector<UChar> utf16(name.size() + 1);
  int32_t length = 0;
  u_strFromUTF8(utf16.data(), static_cast<int32_t>(utf16.size()), &length, name.data(),
                static_cast<int32_t>(name.size()), &error);
  if (U_FAILURE(error)) return name;
  // NFC never grows a string by more than three times.
  std::vector<UChar> composed(static_cast<size_t>(length) * 3 + 1);
  const int32_t composedLength = unorm2_normalize(nfc, utf16.data(), length, composed.data(),
                                                  static_cast<int32_t>(composed.size()), &error);
  if (U_FAILURE(error)) return name;
  // One UTF-16 unit needs at most three UTF-8 bytes: U+4E2D is one unit and three bytes, a
  // surrogate pair two units and four bytes.
  std::string form(static_cast<size_t>(composedLength) * 3, '\0');
  int32_t formLength = 0;
  u_strToUTF8(&form[0], static_cast<int32_t>(form.size()), &formLength, composed.data(),
              composedLength, &error);
  if (U_FAILURE(error)) return name;
  form.resize(static_cast<size_t>(formLength));
  return form;
}

}  // namespace

bool isImageName(const std::string& name, const std::vector<std::string>& suffixes) {
  if (suffixes.empty()) return endsWith(name, ".png") || endsWith(name, ".jpg");
  for (const std::string& suffix : suffixes) {
    // The size test keeps the index from wrapping: "jpg" against "jpg" is skipped, while "a.JPG"
    // has its dot at 5 - 3 - 1 = 1.
    if (name.size() <= suffix.size() || name[name.size() - suffix.size() - 1] != '.') continue;
    const bool same = std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(),
                                 [](char s, char n) {
                                   return s == (n >= 'A' && n <= 'Z' ? n - 'A' + 'a' : n);
                                 });
    if (same) return true;
  }
  return false;
}

bool nameOrderLess(const std::string& a, const std::string& b) {
  int c = sortForm(a).compare(sortForm(b));
  if (c != 0) return c < 0;
  return a < b;
}

namespace {

bool sameFolder(const FolderId& a, const FolderId& b) { return a.dev == b.dev && a.ino == b.ino; }

// One folder of a tree walk: `entries` are those of the folder open at
// `fd`, whose path below the root is `prefix` ("" or ending in "/");
// `above` holds it and the folders above it.
void walkTree(int fd, const std::vector<std::string>& entries, const std::string& prefix,
              const std::vector<std::string>& suffixes, std::vector<FolderId>* above,
              Tree* tree) {
  struct Chosen {
    std::string form;  // the sort form
    std::string name;
    bool folder;
    bool operator<(const Chosen& other) const {
      return form != other.form ? form < other.form : name < other.name;
    }
  };
  std::vector<Chosen> chosen;
  for (const std::string& name : entries) {
    struct stat st;
    const bool folder =
        ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    if (folder || isImageName(name, suffixes)) chosen.push_back({sortForm(name), name, folder});
  }
  std::sort(chosen.begin(), chosen.end());
  for (const Chosen& entry : chosen) {
    const std::string path = prefix + entry.name;
    if (!entry.folder) {
      tree->entries.push_back({path, 0});
      continue;
    }
    // O_NOFOLLOW: a folder swapped for a link since it was looked at is
    // not entered either.
    const int sub = ::openat(fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
      tree->entries.push_back({path, errno});
      continue;
    }
    FolderId id;
    std::vector<std::string> below;
    int error = folderId(sub, &id) ? 0 : errno;
    const bool again = error == 0 && std::any_of(above->begin(), above->end(),
                                                 [&id](const FolderId& f) { return sameFolder(f, id); });
    if (error == 0 && !again) error = listEntries(sub, &below);
    if (error != 0) {
      tree->entries.push_back({path, error});
    } else if (!again) {
      tree->folders.push_back(id);
      above->push_back(id);
      walkTree(sub, below, path + "/", suffixes, above, tree);
      above->pop_back();
    }
    ::close(sub);
  }
}

}  // namespace

Tree listTree(const Folder& root, const std::vector<std::string>& suffixes) {
  Tree tree;
  FolderId id;
  std::vector<FolderId> above;
  if (folderId(root.fd, &id)) {
    tree.folders.push_back(id);
    above.push_back(id);
  }
  walkTree(root.fd, root.entries, "", suffixes, &above, &tree);
  return tree;
}

std::vector<std::string> selectImageNames(const std::vector<std::string>& entries,
                                          const std::vector<std::string>& suffixes) {
  // Each name's sort form is made once, not once per comparison.
  std::vector<std::pair<std::string, std::string>> keyed;
  for (const std::string& name : entries) {
    if (isImageName(name, suffixes)) keyed.emplace_back(sortForm(name), name);
  }
  // Pairs compare by sort form first and raw name second, which is the order of nameOrderLess.
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::string> names;
  names.reserve(keyed.size());
  for (auto& entry : keyed) names.push_back(std::move(entry.second));
  return names;
}

}  // namespace brindlow
