// What is fixed when the tool is built: its version, and where the engine's
// language data lives.
#ifndef BRINDLOW_CLI_TESSDATA_H_
#define BRINDLOW_CLI_TESSDATA_H_

namespace brindlow {

// The language data folder, with a trailing "/".
const char* tessdataDir();

// The tool's version, e.g. "0.1.0".
const char* toolVersion();

}  // namespace brindlow

#endif  // BRINDLOW_CLI_TESSDATA_H_
