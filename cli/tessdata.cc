/*
 * Hands out values compiled in, except that the models' folder is worked out at each call from
 * where the running executable lies.
 */
#include "cli/tessdata.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace brindlow {

namespace {

bool isFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// FOLDER (with a trailing "/") followed by RELATIVE, each leading "../" of
// RELATIVE taking one name off FOLDER.
std::string beneath(std::string folder, const char* relative) {
  while (std::strncmp(relative, "../", 3) == 0 && folder.size() > 1) {
    // "/usr/bin/" loses its slash, then "bin", leaving "/usr/"; a folder of just "/" is never
    // shortened.
    folder.pop_back();
    folder.erase(folder.find_last_of('/') + 1);
    relative += 3;
  }
  return folder + relative;
}

}  // namespace

const char* tessdataDir() { return BRINDLOW_TESSDATA_DIR; }

std::string modelsDir() {
  char exe[PATH_MAX];
  // readlink writes no terminating NUL, so the returned length bounds the string below; when it
  // fails, the compiled-in folder is used.
  const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  if (length <= 0) return BRINDLOW_MODELS_DIR;
  std::string folder(exe, static_cast<size_t>(length));
  folder.erase(folder.find_last_of('/') + 1);
  if (isFolder(folder + "models/")) return folder + "models/";
  return beneath(folder, BRINDLOW_MODELS_FROM_BINDIR);
}

const char* toolVersion() { return BRINDLOW_VERSION; }

}  // namespace brindlow
