#include "cli/folder.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

namespace brindlow {

std::vector<std::string> listFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return {};
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return {};
    names.push_back(it->path().filename().string());
  }
  if (ec) return {};
  return names;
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

bool isImageName(const std::string& name) {
  return endsWith(name, ".png") || endsWith(name, ".jpg");
}

bool nameOrderLess(const std::string& a, const std::string& b) {
  int c = sortForm(a).compare(sortForm(b));
  if (c != 0) return c < 0;
  return a < b;
}

std::vector<std::string> selectImageNames(const std::vector<std::string>& entries) {
  // Each name's sort form is made once, not once per comparison.
  std::vector<std::pair<std::string, std::string>> keyed;
  for (const std::string& name : entries) {
    if (isImageName(name)) keyed.emplace_back(sortForm(name), name);
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::string> names;
  names.reserve(keyed.size());
  for (auto& entry : keyed) names.push_back(std::move(entry.second));
  return names;
}

}  // namespace brindlow
