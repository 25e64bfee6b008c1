/*
 * Storage for both mode flags, false until something sets them.
 */
#include "recognition/mode.h"

bool digits = false;
bool asLines = false;
