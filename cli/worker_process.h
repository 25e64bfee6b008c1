// A worker process's own side: what it runs first (its set-up, which loads
// its engine), how it takes itself out of the parent's way (signals, core
// files, descriptors, its process group), and its loop of requests and
// replies. The parent's side is in cli/worker_pool.h.
#ifndef BRINDLOW_CLI_WORKER_PROCESS_H_
#define BRINDLOW_CLI_WORKER_PROCESS_H_

#include <signal.h>
#include <sys/types.h>

#include <functional>
#include <string>

#include "cli/selection.h"
#include "cli/wire.h"

namespace brindlow {

// Reads one image, in a worker process.
using WorkerRead = std::function<WorkerReply(const Input& image)>;

// What a new worker's set-up gives: its reader, or, when it cannot read,
// an empty one and why, as the run's last message says it ("cannot load
// language data: eng", "cannot load models: PATH: REASON").
struct WorkerStart {
  WorkerRead read;
  std::string failure;
};

// Runs first in every new worker process (loads its engine).
using WorkerSetup = std::function<WorkerStart()>;

// The worker process on its end `fd` of the socket: its set-up run, its
// start-up message sent, then one reply per request until the parent's
// requests end. `parentMask` is the signal mask to restore, `parent` the
// process that forked it (the worker ends at once if that is gone already).
[[noreturn]] void workerMain(int fd, const WorkerSetup& setup, const sigset_t& parentMask, pid_t parent);

}  // namespace brindlow

#endif  // BRINDLOW_CLI_WORKER_PROCESS_H_
