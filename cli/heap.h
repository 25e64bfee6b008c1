// How a worker's heap treats the memory it frees.
#ifndef BRINDLOW_CLI_HEAP_H_
#define BRINDLOW_CLI_HEAP_H_

namespace brindlow {

// Keeps the blocks a worker frees for its next allocations instead of
// handing them back to the system at once. The learned recognisers size
// their layers' buffers to each line's width anew, many megabytes a line:
// with the allocator's defaults each such buffer was mapped afresh and
// every page of it faulted in and zeroed again (five times the faults, an
// eighth of a screenshot's time spent in the kernel, and more as workers
// are added, since they share the memory bus). Blocks from 64 MB up (an
// image, a detector look at full size) are still mapped apart and
// returned when freed, and the top of the heap is trimmed once 128 MB of
// it lie free, so a worker's peak stays what its largest image costs.
void keepFreedMemoryForReuse();

}  // namespace brindlow

#endif  // BRINDLOW_CLI_HEAP_H_
