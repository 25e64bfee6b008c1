// The reading workers: long-lived processes, each with its own engine, that
// read one image at a time on request. The parent (the caller) loads no
// engine and starts no thread, so forking a worker is always safe, at start
// and for every restart; it hands out the images, keeps the order, and
// takes every record itself.
//
// An engine that crashes or aborts costs only the image it was reading; a
// worker past its CPU budget is killed and replaced; a worker killed from
// outside or out of memory has its image read once more, alone, before the
// run gives up on it.
#ifndef BRINDLOW_CLI_WORKERS_H_
#define BRINDLOW_CLI_WORKERS_H_

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "cli/selection.h"
#include "recognition/recognize.h"

namespace brindlow {

// What a worker found in one image: its page, or why it was not read (an
// allocation that failed, Unread::outOfMemory, says nothing of the image).
struct WorkerReply {
  PageResult page;
};

// Reads one image, in a worker process.
using WorkerRead = std::function<WorkerReply(const Input& image)>;

// Runs first in every new worker process (loads its engine) and returns its
// reader, or an empty function when the worker cannot read (the language
// data cannot be loaded).
using WorkerSetup = std::function<WorkerRead()>;

// Takes image `index`'s reply, in index order, in the parent. False (a
// failed write) stops the run.
using TakeReply = std::function<bool(size_t index, const WorkerReply& reply)>;

// Images read or waiting beyond the last one taken, per worker: with as
// many as the workers, every slow image idles the rest. The window is also
// how far ahead a large image is seen and sent first: at four per worker, a
// folder of 100 pages with its largest near the end took 1.6 times as long
// at 15 workers as at eight, which sees it from the start. Only short
// strings wait.
constexpr size_t kWindowPerWorker = 8;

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
  loadFailed,   // some worker could not load the language data
  cannotStart,  // not one worker could be started: `reason` says why
  signalled,    // SIGINT, SIGTERM or SIGHUP came while starting: `signal`
};

struct PoolStartResult {
  PoolStart how = PoolStart::ready;
  int started = 0;      // workers ready
  std::string reason;   // for cannotStart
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

enum class RunEnd {
  done,            // every reply taken
  takeFailed,      // `take` returned false at `index`
  resourceFailed,  // image `index` failed twice for want of resources: `reason`
  cannotRestart,   // no worker is left to read image `index`: `reason`
  signalled,       // SIGINT, SIGTERM or SIGHUP: `signal`; the replies before it taken
};

struct RunResult {
  RunEnd end = RunEnd::done;
  size_t index = 0;
  std::string reason;
  int signal = 0;
};

// Step two: reads `images` on the started pool and hands each reply to
// `take` in index order. A worker that dies by SIGSEGV, SIGABRT, SIGBUS,
// SIGFPE or SIGILL, or that passes its CPU budget, gives its image the empty
// reply (Unread::engineCrash with the signal's name, or Unread::outOfTime)
// and is replaced. A worker killed otherwise, or out of memory, has
// its image read again once the others are idle, alone, in a fresh worker;
// failing again ends the run there (resourceFailed: the replies before it
// taken, none from it on). At most kWindowPerWorker images per worker are
// read or waiting beyond the last one taken; with more than one worker, the
// largest file among those that may be sent goes first.
//
// `tick`, when given, is called whenever the parent is about to wait, and
// returns the most milliseconds it may wait before it is called again (-1:
// no bound): a progress line redraws from it while an image is slow.
using Tick = std::function<int()>;
RunResult readImages(WorkerPool& pool, const std::vector<Input>& images,
                     const TakeReply& take, const Tick& tick = {});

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

#endif  // BRINDLOW_CLI_WORKERS_H_
