#include "cli/heap.h"

#include <malloc.h>

namespace brindlow {

void keepFreedMemoryForReuse() {
  // Setting either turns off glibc's own adjustment of both.
  ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

}  // namespace brindlow
