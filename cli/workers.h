// Reading the images on the worker pool (cli/worker_pool.h): the
// scheduling policy. A window of images ahead of the last one taken, the
// largest file of it sent first, the replies taken in order; an engine that
// crashes or aborts costs only the image it was reading; a worker past its
// CPU budget is killed and replaced; a worker killed from outside or out of
// memory has its image read once more, alone, before the run gives up on
// it.
#ifndef BRINDLOW_CLI_WORKERS_H_
#define BRINDLOW_CLI_WORKERS_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "cli/selection.h"
#include "cli/worker_pool.h"

namespace brindlow {

// Takes image `index`'s reply, in index order, in the parent. False (a
// failed write) stops the run.
using TakeReply = std::function<bool(size_t index, const WorkerReply& reply)>;

// Images read or waiting beyond the last one taken, per worker: with as
// many as the workers, every slow image idles the rest. The window is also
// how far ahead a large image is seen and sent first, and one sent late is
// read alone at the end while the other workers wait: at four per worker, a
// folder of 100 pages with its largest near the end took 1.6 times as long
// at 15 workers as at eight, which sees it from the start; at eight per
// worker, the same folder took 6.5 s at four workers against 5.4 s once the
// window held it all. Only short strings wait, and the first record comes
// later the more of them do.
constexpr size_t kWindowPerWorker = 32;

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

// The image to send next among those of the window, the first `window`
// from `nextTake` (kNoImage when none may be): with one worker the first
// never sent, in name order (records come soonest so, and the order makes
// no difference to the time); with more, the largest file of those never
// sent, the first of equals (a large image sent last would be read alone
// while the other workers wait). `bytes` holds each image's file size once
// `sizeOf` has given it (-1: not yet asked).
constexpr size_t kNoImage = static_cast<size_t>(-1);
size_t nextToSend(size_t nextTake, size_t window, size_t workers, const std::vector<bool>& sent,
                  std::vector<long long>& bytes, const std::function<long long(size_t)>& sizeOf);

// The milliseconds until a worker `used` CPU seconds into an image may pass
// `limit`, looked at again at least once a second (a process's CPU clock
// may run faster than the wall clock with several threads); 0 when it has
// passed it.
int budgetWaitMs(double limit, double used);

}  // namespace brindlow

#endif  // BRINDLOW_CLI_WORKERS_H_
