/*
 * Forks the worker processes, each joined to the parent by a Unix socket pair, and looks after
 * them until they are reaped. startWorkers blocks the interrupt signals before its first fork,
 * then waits in awaitReady on every worker's socket and the signalfd at once; restartWorker takes
 * the same path for a single slot. A pid of -1 marks a slot with no process, so a process must be
 * reaped before closeWorker forgets its pid. stopWorkers undoes it all, down to the caller's
 * signal mask.
 */
#include "cli/worker_pool.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "cli/worker_process.h"

namespace brindlow {
// Takes the raw status of waitpid(), not an exit code. The signal case is tested first because
// WEXITSTATUS has a meaning only for a process that exited.
std::string describeEnd(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) {
    return std::string("worker killed by signal ") + std::to_string(WTERMSIG(waitStatus)) + " (" +
           ::strsignal(WTERMSIG(waitStatus)) + ")";
  }
  return "worker ended with status " + std::to_string(WEXITSTATUS(waitStatus));
}

int reap(pid_t pid) {
  int status = 0;
  // A signal handler may interrupt the wait, which is then taken up again. After another failure
  // the status stays 0, which reads as a normal exit.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// CPU seconds of the whole worker process.
double cpuSeconds(const WorkerPool::Worker& worker) {
  timespec now{};
  // The /proc fallback serves when this clock cannot be read; forkWorker stores -1 when it got
  // none.
  if (::clock_gettime(worker.clock, &now) == 0) return now.tv_sec + now.tv_nsec / 1e9;
  // Fields 14 and 15 of /proc/PID/stat: user and system time in clock ticks.
  std::ifstream stat("/proc/" + std::to_string(worker.pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The second field is the command name in parentheses and may itself hold spaces or parentheses,
  // so counting starts after the last one.
  size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::vector<std::string> fields;
  // Skipping the parenthesis and the space makes fields[0] the file's field 3, so fields 14 and 15
  // are fields[11] and fields[12], and 13 entries are enough.
  size_t at = close + 2;
  while (at < text.size() && fields.size() < 13) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    fields.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (fields.size() < 13) return 0;
  // Ticks to seconds: 250 user and 50 system ticks at 100 ticks a second give 3.
  return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / ::sysconf(_SC_CLK_TCK);
}

// Forks one worker into `worker`; false with `reason` when the system
// refuses the socket or the process.
bool forkWorker(WorkerPool& pool, WorkerPool::Worker& worker, std::string& reason) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    reason = std::string("cannot start a worker: ") + std::strerror(errno);
    return false;
  }
  // Taken before the fork, so that the child can compare it with getppid() and notice a parent
  // that has died meanwhile.
  const pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) {
    // The message is built before the two closes, since close() may change errno.
    reason = std::string("cannot start a worker: ") + std::strerror(errno);
    ::close(ends[0]);
    ::close(ends[1]);
    return false;
  }
  if (pid == 0) {
    ::close(ends[0]);
    // Nothing a worker throws may unwind into the parent's code that the
    // fork copied (its pool would end the other workers).
    try {
      workerMain(ends[1], pool.setup, pool.savedMask, parent);
    } catch (...) {
      ::_exit(1);
    }
  }
  ::close(ends[1]);
  // With the child's end closed here, the worker's death shows as end of file on ends[0]. The slot
  // is reset whole, so no flag or half reply of its last worker carries over.
  worker = WorkerPool::Worker{};
  worker.pid = pid;
  worker.fd = ends[0];
  if (::clock_getcpuclockid(pid, &worker.clock) != 0) worker.clock = static_cast<clockid_t>(-1);
  return true;
}

// Does not reap: the caller must have done so, as the pid is lost here. It also clears `busy`, so
// a caller that needs it copies it first.
void closeWorker(WorkerPool::Worker& worker) {
  if (worker.fd >= 0) ::close(worker.fd);
  worker.fd = -1;
  worker.pid = -1;
  worker.busy = false;
  worker.inbox.clear();
}

namespace {

enum class Readiness { ready, loadFailed, died, signalled };

// Waits for the start-up message of each of `waiting` (indexes into the
// pool's workers). Workers that died are reaped, with their reason; the
// first that cannot read says why in `loadFailure`.
std::vector<Readiness> awaitReady(WorkerPool& pool, const std::vector<size_t>& waiting,
                                  std::string& reason, std::string& loadFailure, int& signal) {
  // `died` is the starting value, so only the other outcomes have to be written below.
  std::vector<Readiness> result(waiting.size(), Readiness::died);
  std::vector<bool> open(waiting.size(), true);
  size_t left = waiting.size();
  while (left > 0) {
    std::vector<pollfd> fds;
    std::vector<size_t> which;
    // The signalfd takes entry 0, hence fds[k] belongs to which[k - 1] further down.
    fds.push_back({pool.signalFd, POLLIN, 0});
    for (size_t i = 0; i < waiting.size(); ++i) {
      if (!open[i]) continue;
      fds.push_back({pool.workers[waiting[i]].fd, POLLIN, 0});
      which.push_back(i);
    }
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      reason = std::string("cannot wait for the workers: ") + std::strerror(errno);
      // These workers are not reaped and keep their pid; restartWorker checks for that.
      for (size_t i = 0; i < waiting.size(); ++i) {
        if (open[i]) result[i] = Readiness::died;
      }
      return result;
    }
    if (fds[0].revents != 0 && (signal = takeSignal(pool)) != 0) {
      // Every entry says signalled, even for workers already loaded, so callers need to look only
      // at the first. Workers still loading keep running until stopWorkers kills them.
      return std::vector<Readiness>(waiting.size(), Readiness::signalled);
    }
    for (size_t k = 1; k < fds.size(); ++k) {
      if (fds[k].revents == 0) continue;
      const size_t i = which[k - 1];
      WorkerPool::Worker& worker = pool.workers[waiting[i]];
      std::string failure;
      const StartMessage start = receiveStart(worker.fd, failure);
      open[i] = false;
      --left;
      if (start == StartMessage::ready) {
        result[i] = Readiness::ready;
        worker.ready = true;
      } else if (start == StartMessage::cannotRead) {
        result[i] = Readiness::loadFailed;
        if (loadFailure.empty()) loadFailure = failure;
        // The wait is short: a worker without a reader exits right after sending its start
        // message.
        reap(worker.pid);
        closeWorker(worker);
      } else {
        reason = describeEnd(reap(worker.pid)) + " while starting";
        closeWorker(worker);
      }
    }
  }
  return result;
}

}  // namespace

// Replaces the (ended) worker at `slot` with a fresh one and waits until it
// has loaded. A worker that fails at start-up is not tried again.
Restart restartWorker(WorkerPool& pool, size_t slot, std::string& reason, int& signal) {
  if (!forkWorker(pool, pool.workers[slot], reason)) return Restart::failed;
  std::string failure;
  Readiness how = awaitReady(pool, {slot}, reason, failure, signal)[0];
  // The half-started worker stays in its slot with `ready` false, which makes stopWorkers kill it.
  if (how == Readiness::signalled) return Restart::signalled;
  if (how == Readiness::ready) return Restart::ready;
  if (how == Readiness::loadFailed) reason = "a new worker " + failure;
  // Still set only when the poll itself failed; a worker that died or could not load is already
  // reaped and closed.
  if (pool.workers[slot].pid > 0) {
    ::kill(pool.workers[slot].pid, SIGKILL);
    reap(pool.workers[slot].pid);
  }
  closeWorker(pool.workers[slot]);
  return Restart::failed;
}

void killWorker(WorkerPool::Worker& worker) {
  if (worker.pid > 0) {
    ::kill(worker.pid, SIGKILL);
    reap(worker.pid);
  }
  closeWorker(worker);
}

// Only signals that a fault or abort in the process typically raises count as a crash. SIGKILL,
// which the kernel also sends when memory runs out, and a plain exit with whatever status count as
// resources.
WorkerDeath classifyDeath(int waitStatus) {
  if (!WIFSIGNALED(waitStatus)) return WorkerDeath::resources;
  switch (WTERMSIG(waitStatus)) {
    case SIGSEGV:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
      return WorkerDeath::crash;
    default:
      return WorkerDeath::resources;
  }
}

WorkerPool::~WorkerPool() { stopWorkers(*this); }

// The descriptor is non-blocking, so with no signal waiting the read fails at once and gives 0.
// One call takes one signal.
int takeSignal(const WorkerPool& pool) {
  if (pool.signalFd < 0) return 0;
  signalfd_siginfo info{};
  ssize_t n = ::read(pool.signalFd, &info, sizeof info);
  return n == static_cast<ssize_t>(sizeof info) ? static_cast<int>(info.ssi_signo) : 0;
}

void stopWorkers(WorkerPool& pool) {
  std::vector<WorkerPool::Worker>& workers = pool.workers;
  int& signalFd = pool.signalFd;
  // Idle workers end on the end of their requests; busy ones are killed.
  for (WorkerPool::Worker& worker : workers) {
    // An idle worker is left to see the end of its socket and exit by itself. Killing and closing
    // come first for all workers and reaping second, so they end side by side rather than one
    // after another.
    if (worker.pid > 0 && (worker.busy || !worker.ready)) ::kill(worker.pid, SIGKILL);
    if (worker.fd >= 0) ::close(worker.fd);
    worker.fd = -1;
  }
  for (WorkerPool::Worker& worker : workers) {
    if (worker.pid > 0) reap(worker.pid);
    worker.pid = -1;
  }
  workers.clear();
  if (signalFd >= 0) ::close(signalFd);
  signalFd = -1;
  // A blocked signal that nobody took from the signalfd is delivered here, under the caller's own
  // mask.
  if (pool.maskSaved) ::sigprocmask(SIG_SETMASK, &pool.savedMask, nullptr);
  pool.maskSaved = false;
}

PoolStartResult startWorkers(WorkerPool& pool, const WorkerSetup& setup,
                             const PoolSettings& settings) {
  PoolStartResult result;
  pool.setup = setup;
  pool.settings = settings;
  sigset_t interrupts;
  sigemptyset(&interrupts);
  sigaddset(&interrupts, SIGINT);
  sigaddset(&interrupts, SIGTERM);
  sigaddset(&interrupts, SIGHUP);
  // Saved only once: a second call would otherwise store the already blocked mask as the caller's.
  if (!pool.maskSaved) {
    ::sigprocmask(SIG_BLOCK, &interrupts, &pool.savedMask);
    pool.maskSaved = true;
  }
  if (pool.signalFd < 0) pool.signalFd = ::signalfd(-1, &interrupts, SFD_CLOEXEC | SFD_NONBLOCK);
  if (pool.signalFd < 0) {
    result.how = PoolStart::cannotStart;
    result.reason = std::string("cannot take signals: ") + std::strerror(errno);
    return result;
  }

  std::string reason;
  const int wanted = std::max(settings.workers, 1);
  for (int i = 0; i < wanted; ++i) {
    WorkerPool::Worker worker;
    // Those already forked are kept: with 8 wanted and the fifth refused, the pool goes on with 4.
    if (!forkWorker(pool, worker, reason)) break;
    pool.workers.push_back(std::move(worker));
  }
  if (pool.workers.empty()) {
    result.how = PoolStart::cannotStart;
    result.reason = reason;
    return result;
  }
  std::vector<size_t> all(pool.workers.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  // The general reason goes to a local string and reaches the result only when no worker is ready,
  // while a load failure is written to the result directly.
  std::vector<Readiness> how = awaitReady(pool, all, reason, result.reason, result.signal);
  bool loadFailed = false;
  for (Readiness r : how) {
    if (r == Readiness::ready) ++result.started;
    if (r == Readiness::loadFailed) loadFailed = true;
  }
  if (!how.empty() && how[0] == Readiness::signalled) {
    result.how = PoolStart::signalled;
  } else if (loadFailed) {
    result.how = PoolStart::loadFailed;  // with its worker's reason
  } else if (result.started == 0) {
    result.how = PoolStart::cannotStart;
    result.reason = reason;
  }
  // Only the ready ones stay.
  pool.workers.erase(std::remove_if(pool.workers.begin(), pool.workers.end(),
                                    [](const WorkerPool::Worker& w) { return w.pid < 0; }),
                     pool.workers.end());
  return result;
}

void endBySignal(int signal) {
  ::signal(signal, SIG_DFL);
  // If the signal is still blocked, raise() leaves it pending and the unblocking delivers it. The
  // _exit is reached only if that did not end the process, with 130 for SIGINT (2).
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::raise(signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::_exit(128 + signal);
}

}  // namespace brindlow
