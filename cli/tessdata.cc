#include "cli/tessdata.h"

namespace brindlow {

const char* tessdataDir() { return BRINDLOW_TESSDATA_DIR; }

}  // namespace brindlow
