#include "cli/worker_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <utility>

namespace brindlow {

// Interrupts are the parent's to take:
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

  WorkerStart start = setup();
  WorkerRead read = std::move(start.read);
  // A set-up that gives no reader is a worker that cannot read, with or
  // without its reason.
  const std::string failure = start.failure.empty() ? "a worker cannot load its engine" : start.failure;
  const std::string message = encodeStart(read ? std::string() : failure);
  if (!writeFull(fd, message.data(), message.size()) || !read) ::_exit(0);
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

}  // namespace brindlow
