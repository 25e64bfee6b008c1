// The worker processes, the parent's side: starting them (each loads its
// engine once), taking the signals of the run, forking one again in a
// slot, reaping and killing them, and telling a crash from a want of
// resources. Which image goes to which worker is cli/workers.h's; the
// worker's own side is cli/worker_process.h, and what travels between them
// cli/wire.h. The parent loads no engine and starts no thread, so forking a
// worker is always safe, at start and for every restart.
#ifndef BRINDLOW_CLI_WORKER_POOL_H_
#define BRINDLOW_CLI_WORKER_POOL_H_

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <string>
#include <vector>

#include "cli/worker_process.h"

namespace brindlow {

struct PoolSettings {
  int workers = 1;               // wanted; fewer start when the system refuses more
  double timeLimitSeconds = 0;   // worker CPU seconds per image; 0: no limit
};

// The processes and the parent's end of each. Plain data for the functions
// below; ending the pool kills and reaps every worker still running and
// restores the signal mask it changed.
struct WorkerPool {
  struct Worker {
    pid_t pid = -1;
    int fd = -1;            // the parent's end of the worker's socket
    bool ready = false;     // its engine is loaded
    bool busy = false;      // an image request is out
    size_t index = 0;       // the image being read, while busy
    clockid_t clock = 0;    // the worker's CPU clock
    double startCpu = 0;    // its CPU seconds when the image was sent
    bool timedOut = false;  // killed by the pool for its CPU budget
    std::string inbox;      // bytes of a reply not yet whole
  };

  WorkerPool() = default;
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  WorkerSetup setup;
  PoolSettings settings;
  std::vector<Worker> workers;  // the started ones (pid -1: gone for good)
  int signalFd = -1;            // SIGINT, SIGTERM and SIGHUP, blocked while the pool lives
  sigset_t savedMask;
  bool maskSaved = false;
};

// Ends the pool's workers: idle ones are let go (they end once their
// requests end), busy ones and ones still loading killed; every one reaped, and the signal mask
// restored. Safe to call again; the pool's end calls it.
void stopWorkers(WorkerPool& pool);

enum class PoolStart {
  ready,        // every started worker has loaded its engine
  loadFailed,   // some worker cannot read (its engine cannot load): `reason` says why
  cannotStart,  // not one worker could be started: `reason` says why
  signalled,    // SIGINT, SIGTERM or SIGHUP came while starting: `signal`
};

struct PoolStartResult {
  PoolStart how = PoolStart::ready;
  int started = 0;      // workers ready
  std::string reason;   // for cannotStart, and for loadFailed its worker's reason
  int signal = 0;       // for signalled
};

// Step one: blocks SIGINT, SIGTERM and SIGHUP in the caller (they are taken from a
// signalfd from now on), starts `settings.workers` workers, and waits until
// each has loaded (or failed). A fork or socket the system refuses (process
// or descriptor limits) means fewer workers; a worker that dies while
// loading is not started again. Call with no thread running but the
// caller's.
PoolStartResult startWorkers(WorkerPool& pool, const WorkerSetup& setup,
                             const PoolSettings& settings);

// --- the mechanics the scheduling uses ---

// Forks one worker into `worker`; false with `reason` when the system
// refuses the socket or the process.
bool forkWorker(WorkerPool& pool, WorkerPool::Worker& worker, std::string& reason);

// The worker's socket closed and its slot marked gone (pid -1).
void closeWorker(WorkerPool::Worker& worker);

// The worker killed (SIGKILL), reaped and closed.
void killWorker(WorkerPool::Worker& worker);

// Waits for `pid` to end; its wait status.
int reap(pid_t pid);

// A worker's end as a message says it: "worker killed by signal 9
// (Killed)", "worker ended with status 1".
std::string describeEnd(int waitStatus);

// CPU seconds of the whole worker process.
double cpuSeconds(const WorkerPool::Worker& worker);

enum class Restart { ready, failed, signalled };

// Replaces the (ended) worker at `slot` with a fresh one and waits until it
// has loaded. A worker that fails at start-up is not tried again (`reason`
// says why; `signal` for signalled).
Restart restartWorker(WorkerPool& pool, size_t slot, std::string& reason, int& signal);

// The signal waiting on the pool's signalfd (which is readable while one
// waits), taken off it; 0 when none is there.
int takeSignal(const WorkerPool& pool);

// Ends the process as `signal` would have, once its work is done: the
// default action restored, the signal unblocked and raised again, so that a
// shell sees 128 + `signal`.
[[noreturn]] void endBySignal(int signal);

// How a worker's end, as waitpid() reports it, is taken: a crash of the
// engine (the image gets the empty reply) or a want of resources (the image
// is read again).
enum class WorkerDeath { crash, resources };
WorkerDeath classifyDeath(int waitStatus);

}  // namespace brindlow

#endif  // BRINDLOW_CLI_WORKER_POOL_H_
