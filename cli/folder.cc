/*
 * Lists a folder through a descriptor, then picks and orders the image names in it. listFolder
 * reads the names through a duplicate of the descriptor and returns a Folder that owns the
 * original and closes it when destroyed. selectImageNames filters with isImageName and sorts by
 * the key that sortForm makes; nameOrderLess gives the same order for a single pair. A failed open
 * or listing is reported as an errno in the Folder, while a name that cannot be normalised serves
 * as its own key.
 */
#include "cli/folder.h"

#include <dirent.h>
#include <fcntl.h>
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

Folder listFolder(const std::string& path) {
  Folder folder;
  folder.fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder.fd < 0) {
    folder.error = errno;
    return folder;
  }
  // The stream takes a descriptor of its own, so that the folder's stays
  // open for openat once the listing is closed.
  const int listed = ::fcntl(folder.fd, F_DUPFD_CLOEXEC, 0);
  DIR* dir = listed < 0 ? nullptr : ::fdopendir(listed);
  if (!dir) {
    // Saved before close can change errno. The folder's own descriptor stays open on this path, so
    // `error`, not `fd`, tells whether the listing succeeded.
    folder.error = errno;
    if (listed >= 0) ::close(listed);
    return folder;
  }
  ::rewinddir(dir);
  while (true) {
    // readdir returns null both at the end and on failure and sets errno only on failure, so a
    // value left by an earlier call must be cleared first.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      folder.error = errno;  // 0 at the end of the listing
      break;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    folder.entries.emplace_back(name);
  }
  ::closedir(dir);
  if (folder.error != 0) folder.entries.clear();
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
