/*
 * Hands out the BRINDLOW_TESSDATA_DIR macro's value, so changing it means recompiling.
 */
#include "main/tessdata.h"

const char* tessdataDir() { return BRINDLOW_TESSDATA_DIR; }
