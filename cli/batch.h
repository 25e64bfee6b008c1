// The parallel batch: several workers read images at once, and their record
// lines come out strictly in index order on the calling thread.
#ifndef BRINDLOW_CLI_BATCH_H_
#define BRINDLOW_CLI_BATCH_H_

#include <cstddef>
#include <functional>
#include <string>

namespace brindlow {

// One worker's reading of image `index` (its place in the batch) into its
// record line. Called on that worker's own thread only.
using ReadImage = std::function<std::string(size_t index)>;

// Prepares one worker on its own thread (loads its engine) and returns its
// reader, or an empty function when the worker cannot run. Called once per
// worker, on several threads at once.
using StartWorker = std::function<ReadImage()>;

// Takes the lines in index order, on the thread that runs the batch. False
// (a failed write) stops the batch: no further line is taken.
using TakeLine = std::function<bool(const std::string& line)>;

enum class BatchEnd { done, workerFailed, takeFailed };

// Reads images 0 to count-1 on `workers` threads and hands their lines to
// `take` in index order. A worker reads as soon as it has started, but no
// line is taken until every worker has; if one could not, no line is taken
// and the others stop after their current image (workerFailed). A worker
// takes image i only while i is less than the count of lines taken plus
// `window` (at least `workers` is useful), so however slow one image is, at
// most `window` lines are finished or being read beyond the last one taken.
// Every thread has ended, and every reader has been destroyed on its own
// thread, on return.
BatchEnd runBatch(size_t count, int workers, size_t window, const StartWorker& start,
                  const TakeLine& take);

}  // namespace brindlow

#endif  // BRINDLOW_CLI_BATCH_H_
