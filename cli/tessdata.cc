#include "cli/tessdata.h"

namespace brindlow {

const char* tessdataDir() { return BRINDLOW_TESSDATA_DIR; }

const char* toolVersion() { return BRINDLOW_VERSION; }

}  // namespace brindlow
