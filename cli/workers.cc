#include "cli/workers.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <new>

namespace brindlow {
namespace {

// Messages on a worker's socket. Parent to worker: a request, the path's
// length (4 bytes), whether a folder descriptor rides along (1 byte, the
// descriptor itself as SCM_RIGHTS), then the path. Worker to parent: one
// byte at start, then one reply per request: its kind (1 byte), the length
// of the rest (4 bytes), then the rest: the confidence (a float's 4 bytes),
// the text (its length in 4 bytes, then its bytes), the lines (their count
// in 4 bytes, then each line's confidence, its box as four 4-byte ints and
// its text as the page's is sent), the reason the image was not read (its
// Unread value in 1 byte) and that reason's detail, sent as a text.
constexpr char kReady = 'R';
constexpr char kLoadFailed = 'F';
constexpr char kReply = 'V';
constexpr size_t kReplyHeader = 1 + 4;

constexpr size_t kNone = static_cast<size_t>(-1);

bool writeFull(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool readFull(int fd, char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void putU32(std::string& out, uint32_t value) {
  char bytes[4];
  std::memcpy(bytes, &value, 4);
  out.append(bytes, 4);
}

uint32_t getU32(const char* bytes) {
  uint32_t value;
  std::memcpy(&value, bytes, 4);
  return value;
}

// Receives one request; false at the end of the parent's requests. The
// folder descriptor, when one came, is the worker's to close.
bool receiveRequest(int fd, Input& image) {
  char header[5];
  char control[CMSG_SPACE(sizeof(int))];
  iovec iov{header, sizeof header};
  msghdr message{};
  message.msg_iov = &iov;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t n;
  do {
    n = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  image.dirFd = AT_FDCWD;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
      std::memcpy(&image.dirFd, CMSG_DATA(c), sizeof(int));
    }
  }
  if (n < static_cast<ssize_t>(sizeof header) &&
      !readFull(fd, header + n, sizeof header - static_cast<size_t>(n))) {
    return false;
  }
  image.path.assign(getU32(header), '\0');
  return readFull(fd, &image.path[0], image.path.size());
}

bool sendRequest(int fd, const Input& image) {
  std::string header;
  putU32(header, static_cast<uint32_t>(image.path.size()));
  const bool withFd = image.dirFd != AT_FDCWD;
  header.push_back(withFd ? 1 : 0);
  char control[CMSG_SPACE(sizeof(int))] = {};
  iovec iov{&header[0], header.size()};
  msghdr message{};
  message.msg_iov = &iov;
  message.msg_iovlen = 1;
  if (withFd) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &image.dirFd, sizeof(int));
  }
  ssize_t n;
  do {
    n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return false;
  if (static_cast<size_t>(n) < header.size() &&
      !writeFull(fd, header.data() + n, header.size() - static_cast<size_t>(n))) {
    return false;
  }
  return writeFull(fd, image.path.data(), image.path.size());
}

void putFloat(std::string& out, float value) {
  char bytes[4];
  std::memcpy(bytes, &value, 4);
  out.append(bytes, 4);
}

void putText(std::string& out, const std::string& text) {
  putU32(out, static_cast<uint32_t>(text.size()));
  out += text;
}

std::string encodeReply(const WorkerReply& reply) {
  std::string body;
  putFloat(body, reply.page.conf);
  putText(body, reply.page.text);
  putU32(body, static_cast<uint32_t>(reply.page.lines.size()));
  for (const PageLine& line : reply.page.lines) {
    putFloat(body, line.conf);
    for (int side : {line.box.left, line.box.top, line.box.right, line.box.bottom}) {
      putU32(body, static_cast<uint32_t>(side));
    }
    putText(body, line.text);
  }
  body.push_back(static_cast<char>(reply.page.unread));
  putText(body, reply.page.unreadDetail);
  std::string out;
  out.push_back(kReply);
  putU32(out, static_cast<uint32_t>(body.size()));
  return out + body;
}

// Reads a reply's body, front to back; every read fails past its end.
struct BodyReader {
  const char* at;
  const char* end;

  bool u32(uint32_t& value) {
    if (end - at < 4) return false;
    value = getU32(at);
    at += 4;
    return true;
  }
  bool f32(float& value) {
    if (end - at < 4) return false;
    std::memcpy(&value, at, 4);
    at += 4;
    return true;
  }
  bool byte(uint8_t& value) {
    if (at == end) return false;
    value = static_cast<uint8_t>(*at++);
    return true;
  }
  bool text(std::string& value) {
    uint32_t length = 0;
    if (!u32(length) || static_cast<size_t>(end - at) < length) return false;
    value.assign(at, length);
    at += length;
    return true;
  }
};

// The page of a reply's body; false when it does not hold one whole.
bool decodePage(const char* body, size_t size, PageResult& page) {
  BodyReader in{body, body + size};
  uint32_t count = 0;
  if (!in.f32(page.conf) || !in.text(page.text) || !in.u32(count)) return false;
  page.lines.clear();
  for (uint32_t i = 0; i < count; ++i) {
    PageLine line;
    uint32_t sides[4];
    if (!in.f32(line.conf)) return false;
    for (uint32_t& side : sides) {
      if (!in.u32(side)) return false;
    }
    if (!in.text(line.text)) return false;
    line.box = {static_cast<int>(sides[0]), static_cast<int>(sides[1]),
                static_cast<int>(sides[2]), static_cast<int>(sides[3])};
    page.lines.push_back(std::move(line));
  }
  uint8_t unread = 0;
  if (!in.byte(unread) || unread > static_cast<uint8_t>(Unread::outOfMemory) ||
      !in.text(page.unreadDetail)) {
    return false;
  }
  page.unread = static_cast<Unread>(unread);
  return in.at == in.end;
}

// Takes one whole reply off the front of `inbox`, if one is there. A reply
// whose body does not hold a page is taken as the empty one of a crash.
bool takeReply(std::string& inbox, WorkerReply& reply) {
  if (inbox.size() < kReplyHeader) return false;
  const size_t length = getU32(inbox.data() + 1);
  if (inbox.size() < kReplyHeader + length) return false;
  reply = WorkerReply{};
  if (inbox[0] != kReply || !decodePage(inbox.data() + kReplyHeader, length, reply.page)) {
    reply.page = notRead(Unread::engineCrash, "a garbled reply");
  }
  inbox.erase(0, kReplyHeader + length);
  return true;
}

// The worker process: never returns. Interrupts are the parent's to take:
// a Ctrl-C reaches the terminal's foreground group, which the worker leaves,
// and SIGINT, SIGTERM or SIGHUP sent to it alone is ignored, so no image in
// flight turns into an empty record. An engine abort the pool expects
// leaves no core file: the worker's core limit is 0 (the parent keeps the
// user's).
[[noreturn]] void workerMain(int fd, const WorkerSetup& setup, const sigset_t& parentMask,
                             pid_t parent) {
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGTERM, SIG_IGN);
  ::signal(SIGHUP, SIG_IGN);
  ::sigprocmask(SIG_SETMASK, &parentMask, nullptr);
  struct rlimit core;
  if (::getrlimit(RLIMIT_CORE, &core) == 0) {
    core.rlim_cur = 0;
    ::setrlimit(RLIMIT_CORE, &core);
  }
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(0);
  // Only the socket is kept (as descriptor 3), and standard output goes to
  // /dev/null: the records are the parent's alone.
  if (fd != 3) {
    ::dup2(fd, 3);
    ::close(fd);
    fd = 3;
  }
  int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    if (null != STDOUT_FILENO) ::close(null);
  }
  ::close_range(4, ~0U, 0);

  WorkerRead read = setup();
  const char status = read ? kReady : kLoadFailed;
  if (!writeFull(fd, &status, 1) || !read) ::_exit(0);
  Input image;
  while (receiveRequest(fd, image)) {
    WorkerReply reply;
    try {
      reply = read(image);
    } catch (const std::bad_alloc&) {
      reply.page = notRead(Unread::outOfMemory);
    } catch (...) {
      reply.page = notRead(Unread::engineCrash, "an exception");
    }
    if (image.dirFd != AT_FDCWD) ::close(image.dirFd);
    const std::string message = encodeReply(reply);
    if (!writeFull(fd, message.data(), message.size())) break;
  }
  // The engine ends here, and exit() (not _exit) runs the leak check of a
  // sanitizer build.
  read = nullptr;
  std::exit(0);
}

std::string describeEnd(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) {
    return std::string("worker killed by signal ") + std::to_string(WTERMSIG(waitStatus)) + " (" +
           ::strsignal(WTERMSIG(waitStatus)) + ")";
  }
  return "worker ended with status " + std::to_string(WEXITSTATUS(waitStatus));
}

int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// CPU seconds of the whole worker process.
double cpuSeconds(const WorkerPool::Worker& worker) {
  timespec now{};
  if (::clock_gettime(worker.clock, &now) == 0) return now.tv_sec + now.tv_nsec / 1e9;
  // Fields 14 and 15 of /proc/PID/stat: user and system time in clock ticks.
  std::ifstream stat("/proc/" + std::to_string(worker.pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::vector<std::string> fields;
  size_t at = close + 2;
  while (at < text.size() && fields.size() < 13) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    fields.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (fields.size() < 13) return 0;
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
  const pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) {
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
  worker = WorkerPool::Worker{};
  worker.pid = pid;
  worker.fd = ends[0];
  if (::clock_getcpuclockid(pid, &worker.clock) != 0) worker.clock = static_cast<clockid_t>(-1);
  return true;
}

void closeWorker(WorkerPool::Worker& worker) {
  if (worker.fd >= 0) ::close(worker.fd);
  worker.fd = -1;
  worker.pid = -1;
  worker.busy = false;
  worker.inbox.clear();
}

enum class Readiness { ready, loadFailed, died, signalled };

// Waits for the start-up byte of each of `waiting` (indexes into the
// pool's workers). Workers that died are reaped, with their reason.
std::vector<Readiness> awaitReady(WorkerPool& pool, const std::vector<size_t>& waiting,
                                  std::string& reason, int& signal) {
  std::vector<Readiness> result(waiting.size(), Readiness::died);
  std::vector<bool> open(waiting.size(), true);
  size_t left = waiting.size();
  while (left > 0) {
    std::vector<pollfd> fds;
    std::vector<size_t> which;
    fds.push_back({pool.signalFd, POLLIN, 0});
    for (size_t i = 0; i < waiting.size(); ++i) {
      if (!open[i]) continue;
      fds.push_back({pool.workers[waiting[i]].fd, POLLIN, 0});
      which.push_back(i);
    }
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      reason = std::string("cannot wait for the workers: ") + std::strerror(errno);
      for (size_t i = 0; i < waiting.size(); ++i) {
        if (open[i]) result[i] = Readiness::died;
      }
      return result;
    }
    if (fds[0].revents != 0 && (signal = takeSignal(pool)) != 0) {
      return std::vector<Readiness>(waiting.size(), Readiness::signalled);
    }
    for (size_t k = 1; k < fds.size(); ++k) {
      if (fds[k].revents == 0) continue;
      const size_t i = which[k - 1];
      WorkerPool::Worker& worker = pool.workers[waiting[i]];
      char status = 0;
      ssize_t n = ::read(worker.fd, &status, 1);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      open[i] = false;
      --left;
      if (n == 1 && status == kReady) {
        result[i] = Readiness::ready;
        worker.ready = true;
      } else if (n == 1 && status == kLoadFailed) {
        result[i] = Readiness::loadFailed;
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

enum class Restart { ready, failed, signalled };

// Replaces the (ended) worker at `slot` with a fresh one and waits until it
// has loaded. A worker that fails at start-up is not tried again.
Restart restartWorker(WorkerPool& pool, size_t slot, std::string& reason, int& signal) {
  if (!forkWorker(pool, pool.workers[slot], reason)) return Restart::failed;
  Readiness how = awaitReady(pool, {slot}, reason, signal)[0];
  if (how == Readiness::signalled) return Restart::signalled;
  if (how == Readiness::ready) return Restart::ready;
  if (how == Readiness::loadFailed) reason = "a new worker cannot load the language data";
  if (pool.workers[slot].pid > 0) {
    ::kill(pool.workers[slot].pid, SIGKILL);
    reap(pool.workers[slot].pid);
  }
  closeWorker(pool.workers[slot]);
  return Restart::failed;
}

}  // namespace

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
  std::vector<Readiness> how = awaitReady(pool, all, reason, result.signal);
  bool loadFailed = false;
  for (Readiness r : how) {
    if (r == Readiness::ready) ++result.started;
    if (r == Readiness::loadFailed) loadFailed = true;
  }
  if (!how.empty() && how[0] == Readiness::signalled) {
    result.how = PoolStart::signalled;
  } else if (loadFailed) {
    result.how = PoolStart::loadFailed;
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

namespace {

// The state of one run over the images.
struct RunState {
  RunState(WorkerPool& p, const std::vector<Input>& i) : pool(p), images(i) {}
  WorkerPool& pool;
  const std::vector<Input>& images;
  size_t window = 1;
  std::map<size_t, WorkerReply> done;     // read, not yet taken
  std::map<size_t, std::string> retries;  // to read again alone, with the reason
  size_t nextRead = 0;                    // the first image never sent
  size_t nextTake = 0;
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

enum class Send { sent, lost, signalled };

// Sends image `index` to the idle slot `slot`, starting a fresh worker there
// first when it has ended (or when `fresh` asks for one).
Send sendTo(RunState& run, size_t slot, size_t index, bool fresh) {
  WorkerPool::Worker& worker = run.pool.workers[slot];
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (fresh && worker.pid > 0) {
      ::kill(worker.pid, SIGKILL);
      reap(worker.pid);
      closeWorker(worker);
    }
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
      worker.startCpu = cpuSeconds(worker);
      return Send::sent;
    }
    // It ended while idle: a fresh one takes its place.
    fresh = true;
  }
  run.lost[slot] = true;
  return Send::lost;
}

void finishEmpty(RunState& run, size_t index, PageResult page) {
  run.done[index] = WorkerReply{std::move(page)};
  if (run.alone == index) run.alone = kNone;
}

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
  if (reply.page.unread == Unread::outOfMemory) {
    failForResources(run, index, "out of memory");
    return;
  }
  run.done[index] = std::move(reply);
  if (run.alone == index) run.alone = kNone;
}

long long fileBytes(const Input& image) {
  struct stat about;
  return ::fstatat(image.dirFd, image.path.c_str(), &about, 0) == 0 ? static_cast<long long>(about.st_size) : 0;
}

// The image to send next, kNone when none may be: of those not yet sent
// within the window, the largest file, the first of equals. A large image
// sent last would be read alone while the other workers wait; sent as soon
// as it is in the window it is read beside the small ones. With one worker
// the order makes no difference to the time, and records come soonest in
// name order.
size_t nextToSend(RunState& run) {
  const size_t end = std::min(run.images.size(), run.nextTake + run.window);
  if (run.nextRead >= end) return kNone;
  if (run.pool.workers.size() < 2) return run.nextRead;
  size_t best = kNone;
  for (size_t i = run.nextRead; i < end; ++i) {
    if (run.sent[i]) continue;
    if (run.bytes[i] < 0) run.bytes[i] = fileBytes(run.images[i]);
    if (best == kNone || run.bytes[i] > run.bytes[best]) best = i;
  }
  return best;
}

// Sends what may be sent now; false when the run must end (result set).
bool dispatch(RunState& run) {
  if (run.failed != kNone || run.alone != kNone) return true;
  std::vector<WorkerPool::Worker>& workers = run.pool.workers;
  if (!run.retries.empty()) {
    // Once the others are idle: in a fresh worker, with no other image
    // being read.
    if (anyBusy(run)) return true;
    run.alone = run.retries.begin()->first;
    run.result.reason = run.retries.begin()->second;
    run.retries.erase(run.retries.begin());
    for (size_t slot = 0; slot < workers.size(); ++slot) {
      if (run.lost[slot]) continue;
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
    ssize_t n = ::recv(worker.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      worker.inbox.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    break;
  }
  WorkerReply reply;
  while (worker.busy && takeReply(worker.inbox, reply)) {
    worker.busy = false;
    finishRead(run, worker.index, std::move(reply));
  }
  if (!ended) return;
  const bool busy = worker.busy;
  const bool timedOut = worker.timedOut;
  const size_t index = worker.index;
  const int status = reap(worker.pid);
  closeWorker(worker);
  if (!busy) return;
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
    if (!worker.busy || worker.timedOut) continue;
    const double left = limit - (cpuSeconds(worker) - worker.startCpu);
    if (left <= 0) {
      ::kill(worker.pid, SIGKILL);
      worker.timedOut = true;
      continue;
    }
    // A process's CPU clock may run faster than the wall clock with
    // several threads: look again at least once a second.
    const int ms = static_cast<int>(std::min(1000.0, std::ceil(left * 1000)));
    wait = wait < 0 ? ms : std::min(wait, ms);
  }
  return wait;
}

}  // namespace

RunResult readImages(WorkerPool& pool, const std::vector<Input>& images,
                     const TakeReply& take, const Tick& tick) {
  RunState run(pool, images);
  run.window = std::max<size_t>(1, kWindowPerWorker * pool.workers.size());
  run.lost.assign(pool.workers.size(), false);
  run.sent.assign(images.size(), false);
  run.bytes.assign(images.size(), -1);
  while (true) {
    while (run.nextTake < images.size() && run.nextTake != run.failed) {
      auto it = run.done.find(run.nextTake);
      if (it == run.done.end()) break;
      if (!take(run.nextTake, it->second)) {
        run.result.end = RunEnd::takeFailed;
        run.result.index = run.nextTake;
        return run.result;
      }
      run.done.erase(it);
      ++run.nextTake;
    }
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
      if (due >= 0 && (timeout < 0 || due < timeout)) timeout = due;
    }
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
      run.result.end = RunEnd::cannotRestart;
      run.result.index = run.nextTake;
      run.result.reason = std::string("cannot wait for the workers: ") + std::strerror(errno);
      return run.result;
    }
    if (fds[0].revents != 0 && (run.result.signal = takeSignal(pool)) != 0) {
      run.result.end = RunEnd::signalled;
      return run.result;
    }
    for (size_t k = 1; k < fds.size(); ++k) {
      if (fds[k].revents != 0) collect(run, slots[k - 1]);
    }
    enforceBudget(run);
  }
}

void endBySignal(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::raise(signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::_exit(128 + signal);
}

}  // namespace brindlow
