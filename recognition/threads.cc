#include "recognition/threads.h"

#include <omp.h>

// No parallel region is active below this thread's level 0: the engine's
// parallel loops run on this thread.
void recognizeOnCallingThreadOnly() { omp_set_max_active_levels(0); }
