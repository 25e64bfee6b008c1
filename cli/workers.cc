/*
 * Reads the images on several workers at once, in whatever order suits, and hands the replies over
 * in index order. Each round of readImages takes the replies that are next in line, lets dispatch
 * fill idle slots, polls the sockets and the signalfd, and has collect turn what arrived, or a
 * worker's death, into a reply or a retry. RunState carries all of this between rounds: replies
 * wait in `done` until nextTake reaches them, and an image in `retries` is read again with no
 * other in flight. A slot whose worker cannot be restarted is marked lost for the rest of the run.
 */
#include "cli/workers.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

namespace brindlow {
namespace {

// The largest size_t, which is no index into the images.
constexpr size_t kNone = kNoImage;

// The state of one run over the images.
struct RunState {
  RunState(WorkerPool& p, const std::vector<Input>& i) : pool(p), images(i) {}
  WorkerPool& pool;
  const std::vector<Input>& images;
  size_t window = 1;
  std::map<size_t, WorkerReply> done;     // read, not yet taken
  std::map<size_t, std::string> retries;  // to read again alone, with the reason
  size_t nextRead = 0;                    // the first image never sent
  // Images below this have been handed to `take`; the window is counted from here.
  size_t nextTake = 0;
  // Stays true for an image due a second reading, so the normal choice passes over it and only
  // `retries` brings it back.
  std::vector<bool> sent;
  std::vector<long long> bytes;           // each image's file size, once looked at (-1: not yet)
  size_t alone = kNone;   // the image being read again, alone
  size_t failed = kNone;  // the image that failed twice
  std::vector<bool> lost;  // slots whose worker could not be started again
  RunResult result;
};

bool anyBusy(const RunState& run) {
  for (const WorkerPool::Worker& worker : run.pool.workers) {
    if (worker.busy) return true;
  }
  return false;
}

// `lost` means that the slot is given up and the image was not sent, so another slot may try it.
enum class Send { sent, lost, signalled };

// Sends image `index` to the idle slot `slot`, starting a fresh worker there
// first when it has ended (or when `fresh` asks for one).
Send sendTo(RunState& run, size_t slot, size_t index, bool fresh) {
  WorkerPool::Worker& worker = run.pool.workers[slot];
  // The second attempt is for an idle worker whose end shows only when the request fails; it then
  // goes to a fresh process.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (fresh && worker.pid > 0) killWorker(worker);
    if (worker.pid < 0) {
      Restart how = restartWorker(run.pool, slot, run.result.reason, run.result.signal);
      if (how == Restart::signalled) return Send::signalled;
      if (how == Restart::failed) {
        run.lost[slot] = true;
        return Send::lost;
      }
    }
    if (sendRequest(worker.fd, run.images[index])) {
      worker.busy = true;
      worker.index = index;
      worker.timedOut = false;
      // The worker's clock also counts loading the engine and earlier images, so the budget is
      // measured from here: 12 s now and 15 s later make 3 s for this image.
      worker.startCpu = cpuSeconds(worker);
      return Send::sent;
    }
    // It ended while idle: a fresh one takes its place.
    fresh = true;
  }
  run.lost[slot] = true;
  return Send::lost;
}

// An empty reply goes through `done` like a real one, so it too is taken in its turn. Clearing
// `alone` lets other images be sent again.
void finishEmpty(RunState& run, size_t index, PageResult page) {
  run.done[index] = WorkerReply{std::move(page)};
  if (run.alone == index) run.alone = kNone;
}

// The first failure queues the image for a reading alone; a failure in that reading marks it as
// failed, and readImages ends the run when nextTake comes to it.
void failForResources(RunState& run, size_t index, const std::string& reason) {
  if (run.alone == index) {
    run.alone = kNone;
    run.failed = index;
    run.result.reason = reason;
  } else {
    run.retries.emplace(index, reason);
  }
}

void finishRead(RunState& run, size_t index, WorkerReply reply) {
  // Here the worker caught the failed allocation and is still alive, yet the image is treated as
  // if the worker had been killed for memory.
  if (reply.page.unread == Unread::outOfMemory) {
    failForResources(run, index, "out of memory");
    return;
  }
  run.done[index] = std::move(reply);
  if (run.alone == index) run.alone = kNone;
}

long long fileBytes(const Input& image) {
  struct stat about;
  // A file that cannot be looked at counts as 0 bytes, not -1, so it is not asked about again and
  // ranks behind larger ones.
  return ::fstatat(image.dirFd, image.path.c_str(), &about, 0) == 0 ? static_cast<long long>(about.st_size) : 0;
}

size_t nextToSend(RunState& run) {
  // Everything below nextRead has been sent, so once it reaches the window's end there is nothing
  // to choose.
  if (run.nextRead >= std::min(run.images.size(), run.nextTake + run.window)) return kNone;
  const std::vector<Input>& images = run.images;
  return brindlow::nextToSend(run.nextTake, run.window, run.pool.workers.size(), run.sent, run.bytes,
                              [&images](size_t i) { return fileBytes(images[i]); });
}

// Sends what may be sent now; false when the run must end (result set).
bool dispatch(RunState& run) {
  if (run.failed != kNone || run.alone != kNone) return true;
  std::vector<WorkerPool::Worker>& workers = run.pool.workers;
  if (!run.retries.empty()) {
    // Once the others are idle: in a fresh worker, with no other image
    // being read.
    if (anyBusy(run)) return true;
    // The map is ordered, so the lowest index is read again first.
    run.alone = run.retries.begin()->first;
    run.result.reason = run.retries.begin()->second;
    run.retries.erase(run.retries.begin());
    for (size_t slot = 0; slot < workers.size(); ++slot) {
      if (run.lost[slot]) continue;
      // Asks for a fresh process even where the old worker lives, so that memory it has gathered
      // does not count against the second reading.
      Send how = sendTo(run, slot, run.alone, true);
      if (how == Send::signalled) {
        run.result.end = RunEnd::signalled;
        return false;
      }
      if (how == Send::sent) return true;
    }
    run.result.end = RunEnd::cannotRestart;
    run.result.index = run.alone;
    return false;
  }
  for (size_t slot = 0; slot < workers.size(); ++slot) {
    const size_t next = nextToSend(run);
    if (next == kNone) break;
    if (run.lost[slot] || workers[slot].busy) continue;
    Send how = sendTo(run, slot, next, false);
    if (how == Send::signalled) {
      run.result.end = RunEnd::signalled;
      return false;
    }
    if (how == Send::sent) {
      // nextRead passes over the whole run of sent images: with 0, 1 and 3 sent it stands at 2,
      // and sending 2 moves it to 4.
      run.sent[next] = true;
      while (run.nextRead < run.images.size() && run.sent[run.nextRead]) ++run.nextRead;
    }
  }
  if (!anyBusy(run)) {
    // Every slot is lost: nothing can read the next image.
    run.result.end = RunEnd::cannotRestart;
    run.result.index = run.nextRead < run.images.size() ? run.nextRead : run.nextTake;
    return false;
  }
  return true;
}

// Reads what worker `slot` sent, and takes its end if it ended.
void collect(RunState& run, size_t slot) {
  WorkerPool::Worker& worker = run.pool.workers[slot];
  bool ended = false;
  char buffer[65536];
  while (true) {
    // Drains the socket without blocking; a reply may come in pieces, and the inbox keeps an
    // incomplete one for the next call.
    ssize_t n = ::recv(worker.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      worker.inbox.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // End of file and real errors both count as the worker's end; an empty socket does not.
    ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    break;
  }
  WorkerReply reply;
  // Whole replies are handled before the end is, so a worker that answered and then died costs its
  // image nothing.
  while (worker.busy && takeReply(worker.inbox, reply)) {
    worker.busy = false;
    finishRead(run, worker.index, std::move(reply));
  }
  if (!ended) return;
  // Copied now because closeWorker clears `busy`.
  const bool busy = worker.busy;
  const bool timedOut = worker.timedOut;
  const size_t index = worker.index;
  const int status = reap(worker.pid);
  closeWorker(worker);
  // No image was lost, and sendTo starts a new worker when the slot is next used.
  if (!busy) return;
  // Must come before classifyDeath, which would take the pool's own SIGKILL for a want of
  // resources and have the image read again.
  if (timedOut) {
    finishEmpty(run, index, notRead(Unread::outOfTime));
  } else if (classifyDeath(status) == WorkerDeath::crash) {
    finishEmpty(run, index, notRead(Unread::engineCrash, ::strsignal(WTERMSIG(status))));
  } else {
    failForResources(run, index, describeEnd(status));
  }
}

// Kills the workers past their CPU budget; returns the milliseconds until
// the next one could pass it (-1: none is timed).
int enforceBudget(RunState& run) {
  const double limit = run.pool.settings.timeLimitSeconds;
  if (limit <= 0) return -1;
  int wait = -1;
  for (WorkerPool::Worker& worker : run.pool.workers) {
    // A worker already killed for its budget stays busy until collect sees its socket end and
    // reaps it.
    if (!worker.busy || worker.timedOut) continue;
    const int ms = budgetWaitMs(limit, cpuSeconds(worker) - worker.startCpu);
    if (ms == 0) {
      ::kill(worker.pid, SIGKILL);
      worker.timedOut = true;
      continue;
    }
    wait = wait < 0 ? ms : std::min(wait, ms);
  }
  return wait;
}

}  // namespace

// With sizes 5, 9 and 9, none sent and two workers, index 1 is chosen: only a strictly larger file
// displaces the best so far.
size_t nextToSend(size_t nextTake, size_t window, size_t workers, const std::vector<bool>& sent,
                  std::vector<long long>& bytes, const std::function<long long(size_t)>& sizeOf) {
  const size_t end = std::min(sent.size(), nextTake + window);
  size_t first = nextTake;
  while (first < end && sent[first]) ++first;
  if (first >= end) return kNoImage;
  // A single worker needs no sizes, so no file is looked at.
  if (workers < 2) return first;
  size_t best = kNoImage;
  for (size_t i = first; i < end; ++i) {
    if (sent[i]) continue;
    if (bytes[i] < 0) bytes[i] = sizeOf(i);
    if (best == kNoImage || bytes[i] > bytes[best]) best = i;
  }
  return best;
}

int budgetWaitMs(double limit, double used) {
  const double left = limit - used;
  if (left <= 0) return 0;
  // Rounded up, so that a remainder of 0.4 ms gives 1 and not 0, which would mean passed; 6 s left
  // gives the cap of 1000.
  return static_cast<int>(std::min(1000.0, std::ceil(left * 1000)));
}

RunResult readImages(WorkerPool& pool, const std::vector<Input>& images,
                     const TakeReply& take, const Tick& tick) {
  RunState run(pool, images);
  // Four workers give a window of 128 images. The count is taken once, and `lost` is indexed by
  // slot, so the pool's vector must keep its size during the run.
  run.window = std::max<size_t>(1, kWindowPerWorker * pool.workers.size());
  run.lost.assign(pool.workers.size(), false);
  run.sent.assign(images.size(), false);
  run.bytes.assign(images.size(), -1);
  while (true) {
    while (run.nextTake < images.size() && run.nextTake != run.failed) {
      auto it = run.done.find(run.nextTake);
      // A missing reply holds back all later ones, however many are ready.
      if (it == run.done.end()) break;
      if (!take(run.nextTake, it->second)) {
        run.result.end = RunEnd::takeFailed;
        run.result.index = run.nextTake;
        return run.result;
      }
      run.done.erase(it);
      ++run.nextTake;
    }
    // Checked before anything is sent, so an empty list ends at once as done.
    if (run.nextTake == images.size()) {
      run.result.end = RunEnd::done;
      return run.result;
    }
    if (run.nextTake == run.failed) {
      run.result.end = RunEnd::resourceFailed;
      run.result.index = run.failed;
      return run.result;
    }
    if (!dispatch(run)) return run.result;

    std::vector<pollfd> fds;
    std::vector<size_t> slots;
    fds.push_back({pool.signalFd, POLLIN, 0});
    for (size_t slot = 0; slot < pool.workers.size(); ++slot) {
      if (pool.workers[slot].pid < 0) continue;
      fds.push_back({pool.workers[slot].fd, POLLIN, 0});
      slots.push_back(slot);
    }
    int timeout = enforceBudget(run);
    if (tick) {
      const int due = tick();
      // The shorter of the two waits wins, with a negative value meaning no bound on either side.
      if (due >= 0 && (timeout < 0 || due < timeout)) timeout = due;
    }
    // After EINTR the round goes on; the entries still have revents 0, so nothing is collected.
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
      run.result.end = RunEnd::cannotRestart;
      run.result.index = run.nextTake;
      run.result.reason = std::string("cannot wait for the workers: ") + std::strerror(errno);
      return run.result;
    }
    // A signal goes before replies that arrived in the same wait; those are not collected.
    if (fds[0].revents != 0 && (run.result.signal = takeSignal(pool)) != 0) {
      run.result.end = RunEnd::signalled;
      return run.result;
    }
    for (size_t k = 1; k < fds.size(); ++k) {
      if (fds[k].revents != 0) collect(run, slots[k - 1]);
    }
    // Catches budgets that ran out during the wait, after the replies are in, so a worker that has
    // just answered is no longer busy and is spared.
    enforceBudget(run);
  }
}

}  // namespace brindlow
