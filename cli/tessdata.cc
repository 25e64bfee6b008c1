#include "cli/tessdata.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace brindlow {

const char* tessdataDir() { return BRINDLOW_TESSDATA_DIR; }

std::string modelsDir() {
  char exe[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  if (length > 0) {
    std::string beside(exe, static_cast<size_t>(length));
    beside.erase(beside.find_last_of('/') + 1);
    beside += "models/";
    struct stat info;
    if (::stat(beside.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return beside;
  }
  return BRINDLOW_MODELS_DIR;
}

const char* toolVersion() { return BRINDLOW_VERSION; }

}  // namespace brindlow
