// What is fixed when the tool is built: its version, where the engine's
// language data lives, and where the learned models do.
#ifndef BRINDLOW_CLI_TESSDATA_H_
#define BRINDLOW_CLI_TESSDATA_H_

#include <string>

namespace brindlow {

// The language data folder, with a trailing "/".
const char* tessdataDir();

// The learned models' folder, with a trailing "/": "models/" beside the
// running executable when there is one (the built tool in its build folder),
// else share/brindlow-ocr/models/ of the prefix the executable is installed
// under (/usr/share/brindlow-ocr/models/ for /usr/bin/brindlow-ocr).
std::string modelsDir();

// The tool's version, e.g. "0.2.0": the project version the build was given
// (project() in CMakeLists.txt), which the package and the image carry too.
const char* toolVersion();

}  // namespace brindlow

#endif  // BRINDLOW_CLI_TESSDATA_H_
