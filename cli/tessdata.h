// Where the engine's language data lives, fixed when the tool is built.
#ifndef BRINDLOW_CLI_TESSDATA_H_
#define BRINDLOW_CLI_TESSDATA_H_

namespace brindlow {

const char* tessdataDir();

}  // namespace brindlow

#endif  // BRINDLOW_CLI_TESSDATA_H_
