#include "cli/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <utf8proc.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace brindlow {

Folder::Folder(Folder&& other) noexcept
    : fd(std::exchange(other.fd, -1)), entries(std::move(other.entries)), error(other.error) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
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
    folder.error = errno;
    if (listed >= 0) ::close(listed);
    return folder;
  }
  ::rewinddir(dir);
  while (true) {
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

// The NFC form of `name`, or the name itself when it is not valid UTF-8.
std::string sortForm(const std::string& name) {
  utf8proc_uint8_t* nfc = nullptr;
  utf8proc_ssize_t n = utf8proc_map(
      reinterpret_cast<const utf8proc_uint8_t*>(name.data()),
      static_cast<utf8proc_ssize_t>(name.size()), &nfc,
      static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  if (n < 0) return name;
  std::string form(reinterpret_cast<char*>(nfc), static_cast<size_t>(n));
  std::free(nfc);
  return form;
}

}  // namespace

bool isImageName(const std::string& name, const std::vector<std::string>& suffixes) {
  if (suffixes.empty()) return endsWith(name, ".png") || endsWith(name, ".jpg");
  for (const std::string& suffix : suffixes) {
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
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::string> names;
  names.reserve(keyed.size());
  for (auto& entry : keyed) names.push_back(std::move(entry.second));
  return names;
}

}  // namespace brindlow
