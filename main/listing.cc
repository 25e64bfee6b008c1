/*
 * Gathers entry names without throwing on file system errors.
 */
#include "main/listing.h"

#include <filesystem>
#include <system_error>

std::vector<std::string> listFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return {};
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return {};
    names.push_back(it->path().filename().string());
  }
  // A failed increment makes `it` the end iterator, so the loop ends with `ec` set.
  if (ec) return {};
  return names;
}
