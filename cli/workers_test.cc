#include "cli/workers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace brindlow {
namespace {

// Images named by their index; the stub readers below answer "line I".
std::vector<Input> numbered(size_t count, int dirFd = AT_FDCWD) {
  std::vector<Input> images;
  for (size_t i = 0; i < count; ++i) images.push_back({dirFd, std::to_string(i), std::to_string(i)});
  return images;
}

std::string lineFor(size_t index) { return "line " + std::to_string(index); }

size_t indexOf(const Input& image) { return std::stoul(image.path); }

WorkerReply replyOf(const std::string& text, float conf = 0.5f) {
  WorkerReply reply;
  reply.page.text = text;
  reply.page.conf = conf;
  return reply;
}

// A file the worker processes append lines to, one write each, so that the
// test can see what they did and in which order.
struct Log {
  Log() {
    char name[] = "/tmp/brindlow-workers-XXXXXX";
    int fd = ::mkstemp(name);
    ::close(fd);
    path = name;
  }
  ~Log() { std::remove(path.c_str()); }
  // Appends `line`; returns its place among the lines appended (from 1).
  long append(const std::string& line) const {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    const std::string text = line + "\n";
    if (::write(fd, text.data(), text.size()) < 0) return -1;
    // With O_APPEND the offset after the write is its end, taken at once.
    long end = ::lseek(fd, 0, SEEK_CUR);
    ::close(fd);
    long place = 0;
    std::ifstream in(path);
    std::string seen;
    long at = 0;
    while (std::getline(in, seen)) {
      at += static_cast<long>(seen.size()) + 1;
      ++place;
      if (at >= end) break;
    }
    return place;
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> all;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
  }
  std::string path;
};

WorkerSetup setupOf(const WorkerRead& read) {
  return [read] { return WorkerStart{read, ""}; };
}

// A reader that uneven images make finish out of order.
WorkerRead unevenReader() {
  return [](const Input& image) {
    const size_t index = indexOf(image);
    std::this_thread::sleep_for(std::chrono::microseconds((index * 7919) % 5 * 300));
    return replyOf(lineFor(index));
  };
}

struct Outcome {
  RunResult result;
  std::vector<size_t> indexes;
  std::vector<std::string> texts;
  std::vector<float> confs;
  std::vector<std::string> unread;  // "" when read, else the reason's number and detail
};

// Starts `workers` workers with `setup` and reads `count` images; the
// start must succeed.
Outcome runPool(const WorkerSetup& setup, int workers, size_t count, double timeLimit = 0,
                const std::function<bool(size_t)>& keepGoing = nullptr, int dirFd = AT_FDCWD) {
  Outcome outcome;
  WorkerPool pool;
  PoolSettings settings;
  settings.workers = workers;
  settings.timeLimitSeconds = timeLimit;
  PoolStartResult start = startWorkers(pool, setup, settings);
  EXPECT_EQ(start.how, PoolStart::ready);
  EXPECT_EQ(start.started, workers);
  outcome.result = readImages(pool, numbered(count, dirFd), [&](size_t index, const WorkerReply& reply) {
    outcome.indexes.push_back(index);
    outcome.texts.push_back(reply.page.text);
    outcome.confs.push_back(reply.page.conf);
    outcome.unread.push_back(reply.page.unread == Unread::none
                                 ? ""
                                 : std::to_string(static_cast<int>(reply.page.unread)) + " " +
                                       reply.page.unreadDetail);
    return keepGoing ? keepGoing(index) : true;
  });
  return outcome;
}

std::vector<std::string> expectedLines(size_t count) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < count; ++i) lines.push_back(lineFor(i));
  return lines;
}

TEST(WorkerPool, RepliesComeOutInIndexOrder) {
  const struct {
    int workers;
    size_t count;
  } cases[] = {{1, 10}, {2, 1}, {4, 50}, {8, 3}, {16, 100}, {3, 40}};
  for (const auto& c : cases) {
    Outcome outcome = runPool(setupOf(unevenReader()), c.workers, c.count);
    EXPECT_EQ(outcome.result.end, RunEnd::done);
    EXPECT_EQ(outcome.texts, expectedLines(c.count)) << c.workers << " workers, " << c.count;
    for (size_t i = 0; i < outcome.indexes.size(); ++i) EXPECT_EQ(outcome.indexes[i], i);
  }
}

// Each worker reads in the process that loaded it, apart from the parent,
// and one process per worker was started (an engine never moves).
TEST(WorkerPool, EachWorkerReadsInTheProcessThatLoadedIt) {
  WorkerSetup setup = [] {
    const pid_t loaded = ::getpid();
    return WorkerStart{[loaded](const Input& image) {
                         std::this_thread::sleep_for(std::chrono::milliseconds(indexOf(image) % 3));
                         return replyOf(std::to_string(loaded) + " " + std::to_string(::getpid()));
                       },
                       ""};
  };
  Outcome outcome = runPool(setup, 4, 30);
  EXPECT_EQ(outcome.result.end, RunEnd::done);
  ASSERT_EQ(outcome.texts.size(), 30u);
  std::set<std::string> processes;
  for (const std::string& text : outcome.texts) {
    const std::string loaded = text.substr(0, text.find(' '));
    const std::string reading = text.substr(text.find(' ') + 1);
    EXPECT_EQ(loaded, reading);
    EXPECT_NE(reading, std::to_string(::getpid()));
    processes.insert(reading);
  }
  EXPECT_EQ(processes.size(), 4u);
}

// Image 0 is slow: it is held until the others have filled the window (or a
// few seconds have passed), so a run that went on past the window would
// show more finished images when image 0 is taken.
TEST(WorkerPool, SlowImageHoldsBackAtMostAWindowOfImages) {
  for (int workers : {2, 3, 4}) {
    const long window = static_cast<long>(kWindowPerWorker) * workers;
    Log finished;
    WorkerRead read = [&](const Input& image) {
      const size_t index = indexOf(image);
      if (index == 0) {
        for (int i = 0; i < 500 && static_cast<long>(finished.lines().size()) < window - 1; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Time for a run that ignored the window to read further ahead.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      finished.append(std::to_string(index));
      return replyOf(lineFor(index));
    };
    size_t finishedAtHead = 0;
    // More images than the window holds, so that it binds.
    const size_t images = static_cast<size_t>(window) + 20;
    Outcome outcome = runPool(setupOf(read), workers, images, 0, [&](size_t index) {
      if (index == 0) finishedAtHead = finished.lines().size();
      return true;
    });
    EXPECT_EQ(outcome.result.end, RunEnd::done);
    EXPECT_EQ(outcome.texts, expectedLines(images));
    // The head itself counts among the finished until it is taken.
    EXPECT_LE(finishedAtHead, static_cast<size_t>(window)) << workers << " workers";
    EXPECT_GE(finishedAtHead, static_cast<size_t>(window - 1)) << workers << " workers";
  }
}

// The largest files within the window are read first, so that one near the
// end of a folder is not read alone while the other workers wait; the
// records still come in name order.
TEST(WorkerPool, LargestFilesAreSentFirst) {
  char name[] = "/tmp/brindlow-sizes-XXXXXX";
  ASSERT_NE(::mkdtemp(name), nullptr);
  const std::string folder = name;
  const size_t count = 12;
  for (size_t i = 0; i < count; ++i) {
    std::ofstream file(folder + "/" + std::to_string(i));
    // 9 and 5 are the largest, then the rest alike.
    file << std::string(i == 9 ? 3000 : i == 5 ? 2000 : 10, 'x');
  }
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dirFd, 0);
  Log started;
  WorkerRead read = [&](const Input& image) {
    started.append(image.path);
    // Each of the two largest waits (a few seconds at most) until the other
    // has started, so that neither worker can go on to a third image first,
    // however the two are scheduled.
    if (image.path == "9" || image.path == "5") {
      const std::string other = image.path == "9" ? "5" : "9";
      for (int i = 0; i < 500; ++i) {
        const std::vector<std::string> seen = started.lines();
        if (std::find(seen.begin(), seen.end(), other) != seen.end()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    return replyOf(lineFor(indexOf(image)));
  };
  Outcome outcome = runPool(setupOf(read), 2, count, 0, nullptr, dirFd);
  ::close(dirFd);
  for (size_t i = 0; i < count; ++i) std::remove((folder + "/" + std::to_string(i)).c_str());
  ::rmdir(folder.c_str());
  EXPECT_EQ(outcome.result.end, RunEnd::done);
  EXPECT_EQ(outcome.texts, expectedLines(count));
  const std::vector<std::string> order = started.lines();
  ASSERT_EQ(order.size(), count);
  // Both workers start on the two largest.
  EXPECT_EQ(std::set<std::string>(order.begin(), order.begin() + 2), (std::set<std::string>{"5", "9"}));
}

// Nothing is read once a worker cannot load: the start reports it before
// any image is handed out.
TEST(WorkerPool, WorkerThatCannotLoadFailsTheStart) {
  const struct {
    int workers;
    long failing;  // which start fails, from 1
  } cases[] = {{4, 3}, {4, 1}, {4, 4}, {1, 1}};
  for (const auto& c : cases) {
    Log starts;
    WorkerSetup setup = [&]() -> WorkerStart {
      if (starts.append("start") == c.failing) {
        // Late, so that the others are ready by then.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return {nullptr, "cannot load models: /m/x.onnx: not a regular file"};
      }
      return {unevenReader(), ""};
    };
    WorkerPool pool;
    PoolSettings settings;
    settings.workers = c.workers;
    const PoolStartResult start = startWorkers(pool, setup, settings);
    EXPECT_EQ(start.how, PoolStart::loadFailed);
    // The worker's own reason, for the run's last message.
    EXPECT_EQ(start.reason, "cannot load models: /m/x.onnx: not a regular file");
    EXPECT_EQ(starts.lines().size(), static_cast<size_t>(c.workers));
  }
}

// A worker that dies while loading is not started again: the others read
// everything; with none left the start fails with the reason.
TEST(WorkerPool, WorkerThatDiesWhileLoadingIsNotRestarted) {
  Log starts;
  WorkerSetup oneDies = [&]() -> WorkerStart {
    if (starts.append("start") == 2) ::_exit(3);
    return {unevenReader(), ""};
  };
  {
    WorkerPool pool;
    PoolSettings settings;
    settings.workers = 3;
    PoolStartResult start = startWorkers(pool, oneDies, settings);
    EXPECT_EQ(start.how, PoolStart::ready);
    EXPECT_EQ(start.started, 2);
    std::vector<std::string> texts;
    RunResult result = readImages(pool, numbered(20), [&](size_t, const WorkerReply& reply) {
      texts.push_back(reply.page.text);
      return true;
    });
    EXPECT_EQ(result.end, RunEnd::done);
    EXPECT_EQ(texts, expectedLines(20));
    EXPECT_EQ(starts.lines().size(), 3u);
  }
  WorkerPool pool;
  PoolSettings settings;
  settings.workers = 2;
  PoolStartResult start = startWorkers(pool, [] () -> WorkerStart { ::_exit(3); }, settings);
  EXPECT_EQ(start.how, PoolStart::cannotStart);
  EXPECT_EQ(start.reason, "worker ended with status 3 while starting");
}

TEST(WorkerPool, FailedTakeStopsTheRun) {
  Log reads;
  WorkerRead read = [&](const Input& image) {
    reads.append(image.path);
    return replyOf(lineFor(indexOf(image)));
  };
  Outcome outcome = runPool(setupOf(read), 4, 1000, 0, [](size_t index) { return index < 5; });
  EXPECT_EQ(outcome.result.end, RunEnd::takeFailed);
  EXPECT_EQ(outcome.result.index, 5u);
  ASSERT_EQ(outcome.texts.size(), 6u);
  EXPECT_EQ(outcome.texts.back(), lineFor(5));
  // Nothing is read past the window after the failed one.
  EXPECT_LE(reads.lines().size(), 6u + 4 * kWindowPerWorker);
}

// The engine crashing on one image costs that image alone: its reply is
// empty and the next images are read by a fresh worker.
TEST(WorkerPool, CrashCostsOnlyItsImage) {
  for (int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
    for (int workers : {1, 3}) {
      WorkerRead read = [signal](const Input& image) {
        const size_t index = indexOf(image);
        if (index == 2 || index == 5) {
          // The default action, as an engine fault would take, past any
          // handler a sanitizer installed.
          ::signal(signal, SIG_DFL);
          ::raise(signal);
        }
        return replyOf(lineFor(index));
      };
      Outcome outcome = runPool(setupOf(read), workers, 8);
      EXPECT_EQ(outcome.result.end, RunEnd::done);
      std::vector<std::string> expected = expectedLines(8);
      expected[2] = expected[5] = "";
      EXPECT_EQ(outcome.texts, expected) << "signal " << signal << ", " << workers << " workers";
      ASSERT_EQ(outcome.confs.size(), 8u);
      EXPECT_EQ(outcome.confs[2], 0.0f);
      EXPECT_EQ(outcome.confs[3], 0.5f);
      // Its reason is the crash, with the signal's name.
      ASSERT_EQ(outcome.unread.size(), 8u);
      const std::string crash =
          std::to_string(static_cast<int>(Unread::engineCrash)) + " " + ::strsignal(signal);
      EXPECT_EQ(outcome.unread[2], crash) << signal;
      EXPECT_EQ(outcome.unread[5], crash) << signal;
      EXPECT_EQ(outcome.unread[3], "") << signal;
    }
  }
}

// Everything a page holds comes through the worker's socket as it was made:
// its lines with their boxes, and the reason of a page not read.
TEST(WorkerPool, PagesComeThroughWhole) {
  PageResult read;
  read.text = "Level 3 \xe4\xbd\xa0\n";
  read.conf = 0.25f;
  read.lines = {{"Level 3", 0.125f, {1, 2, 300, 40000}}, {"", 1.0f, {-1, 0, 0, 7}}};
  const std::vector<PageResult> pages = {
      read, PageResult{}, notRead(Unread::damaged, "Input/output error"),
      notRead(Unread::notFound), notRead(Unread::outOfTime, std::string(70000, 'x'))};
  WorkerRead reader = [pages](const Input& image) {
    return WorkerReply{pages[indexOf(image) % pages.size()]};
  };
  WorkerPool pool;
  PoolSettings settings;
  settings.workers = 2;
  ASSERT_EQ(startWorkers(pool, setupOf(reader), settings).how, PoolStart::ready);
  std::vector<PageResult> got;
  RunResult result = readImages(pool, numbered(pages.size() * 2),
                                [&](size_t, const WorkerReply& reply) {
                                  got.push_back(reply.page);
                                  return true;
                                });
  EXPECT_EQ(result.end, RunEnd::done);
  ASSERT_EQ(got.size(), pages.size() * 2);
  for (size_t i = 0; i < got.size(); ++i) {
    const PageResult& want = pages[i % pages.size()];
    EXPECT_EQ(got[i].text, want.text) << i;
    EXPECT_EQ(got[i].conf, want.conf) << i;
    EXPECT_EQ(got[i].unread, want.unread) << i;
    EXPECT_EQ(got[i].unreadDetail, want.unreadDetail) << i;
    ASSERT_EQ(got[i].lines.size(), want.lines.size()) << i;
    for (size_t k = 0; k < want.lines.size(); ++k) {
      const PageLine &a = got[i].lines[k], &b = want.lines[k];
      EXPECT_EQ(a.text, b.text) << i;
      EXPECT_EQ(a.conf, b.conf) << i;
      EXPECT_EQ(std::vector<int>({a.box.left, a.box.top, a.box.right, a.box.bottom}),
                std::vector<int>({b.box.left, b.box.top, b.box.right, b.box.bottom}))
          << i;
    }
  }
}

// Killed from outside or out of memory once: the image is read again, in a
// fresh worker, while no other image is being read, and the run goes on.
TEST(WorkerPool, ResourceFailureIsReadAgainAlone) {
  const char* kinds[] = {"kill", "memory", "exit"};
  for (const char* kind : kinds) {
    for (int workers : {1, 4}) {
      Log events;
      WorkerRead read = [&](const Input& image) {
        const size_t index = indexOf(image);
        events.append("start " + image.path);
        std::this_thread::sleep_for(std::chrono::milliseconds(index % 4));
        if (index == 6 && events.lines().size() > 0) {
          int starts = 0;
          for (const std::string& line : events.lines()) starts += line == "start 6";
          if (starts == 1) {
            if (std::string(kind) == "kill") ::kill(::getpid(), SIGKILL);
            if (std::string(kind) == "exit") ::_exit(1);
            WorkerReply reply;
            reply.page.unread = Unread::outOfMemory;
            return reply;
          }
        }
        events.append("end " + image.path);
        return replyOf(lineFor(index));
      };
      Outcome outcome = runPool(setupOf(read), workers, 20);
      EXPECT_EQ(outcome.result.end, RunEnd::done) << kind;
      EXPECT_EQ(outcome.texts, expectedLines(20)) << kind << ", " << workers << " workers";
      // From the second start of image 6 to its end, no other image starts.
      std::vector<std::string> lines = events.lines();
      int seen = 0;
      bool alone = false;
      for (const std::string& line : lines) {
        if (line == "start 6" && ++seen == 2) {
          alone = true;
          continue;
        }
        if (line == "end 6") alone = false;
        if (alone) ADD_FAILURE() << kind << ": " << line << " while image 6 is read again";
      }
      EXPECT_EQ(seen, 2) << kind;
    }
  }
}

// Failing twice ends the run at that image: the replies before it taken,
// none from it on, and the reason given.
TEST(WorkerPool, ResourceFailureTwiceEndsTheRun) {
  const struct {
    const char* kind;
    const char* reason;
  } cases[] = {
      {"kill", "worker killed by signal 9 (Killed)"},
      {"memory", "out of memory"},
      {"exit", "worker ended with status 1"},
  };
  for (const auto& c : cases) {
    for (int workers : {1, 4}) {
      const std::string kind = c.kind;
      WorkerRead read = [kind](const Input& image) {
        const size_t index = indexOf(image);
        if (index == 3) {
          if (kind == "kill") ::kill(::getpid(), SIGKILL);
          if (kind == "exit") ::_exit(1);
          WorkerReply reply;
          reply.page.unread = Unread::outOfMemory;
          return reply;
        }
        return replyOf(lineFor(index));
      };
      Outcome outcome = runPool(setupOf(read), workers, 12);
      EXPECT_EQ(outcome.result.end, RunEnd::resourceFailed) << kind;
      EXPECT_EQ(outcome.result.index, 3u) << kind;
      EXPECT_EQ(outcome.result.reason, c.reason);
      EXPECT_EQ(outcome.texts, expectedLines(3)) << kind << ", " << workers << " workers";
    }
  }
}

// An image past the CPU budget gets the empty reply, its worker is
// replaced, and the rest are read.
TEST(WorkerPool, ImagePastTheBudgetIsGivenUp) {
  for (int workers : {1, 2}) {
    WorkerRead read = [](const Input& image) {
      const size_t index = indexOf(image);
      if (index == 1) {
        volatile unsigned long spin = 0;
        while (true) spin = spin + 1;
      }
      return replyOf(lineFor(index));
    };
    Outcome outcome = runPool(setupOf(read), workers, 5, 0.3);
    EXPECT_EQ(outcome.result.end, RunEnd::done);
    std::vector<std::string> expected = expectedLines(5);
    expected[1] = "";
    EXPECT_EQ(outcome.texts, expected) << workers << " workers";
    ASSERT_EQ(outcome.unread.size(), 5u);
    EXPECT_EQ(outcome.unread[1], std::to_string(static_cast<int>(Unread::outOfTime)) + " ");
    EXPECT_EQ(outcome.unread[2], "");
  }
}

// SIGINT and SIGTERM are the parent's: sent to a worker they are ignored
// (its image is read), sent to the parent they end the run between two
// replies.
TEST(WorkerPool, InterruptsEndTheRunBetweenReplies) {
  WorkerRead ignores = [](const Input& image) {
    ::raise(SIGINT);
    ::raise(SIGTERM);
    return replyOf(lineFor(indexOf(image)));
  };
  Outcome outcome = runPool(setupOf(ignores), 2, 6);
  EXPECT_EQ(outcome.result.end, RunEnd::done);
  EXPECT_EQ(outcome.texts, expectedLines(6));

  for (int signal : {SIGINT, SIGTERM}) {
    WorkerRead read = [signal](const Input& image) {
      const size_t index = indexOf(image);
      if (index == 4) ::kill(::getppid(), signal);
      return replyOf(lineFor(index));
    };
    Outcome stopped = runPool(setupOf(read), 2, 1000);
    EXPECT_EQ(stopped.result.end, RunEnd::signalled);
    EXPECT_EQ(stopped.result.signal, signal);
    EXPECT_LT(stopped.texts.size(), 1000u);
    EXPECT_EQ(stopped.texts, expectedLines(stopped.texts.size()));
  }
}

// A folder descriptor opened after the start reaches the workers.
TEST(WorkerPool, FolderDescriptorGoesWithTheRequest) {
  char folder[] = "/tmp/brindlow-folder-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  WorkerRead read = [](const Input& image) {
    struct stat info {};
    const bool found = ::fstatat(image.dirFd, image.path.c_str(), &info, 0) == 0;
    return replyOf(found ? "found" : "missing");
  };
  WorkerPool pool;
  PoolSettings settings;
  settings.workers = 2;
  ASSERT_EQ(startWorkers(pool, setupOf(read), settings).how, PoolStart::ready);
  std::ofstream(std::string(folder) + "/a.png") << "x";
  int dirFd = ::open(folder, O_RDONLY | O_DIRECTORY);
  std::vector<Input> images = {{dirFd, "a.png", "a.png"}, {dirFd, "b.png", "b.png"},
                                    {AT_FDCWD, std::string(folder) + "/a.png", "a.png"}};
  std::vector<std::string> texts;
  EXPECT_EQ(readImages(pool, images,
                       [&](size_t, const WorkerReply& reply) {
                         texts.push_back(reply.page.text);
                         return true;
                       })
                .end,
            RunEnd::done);
  EXPECT_EQ(texts, (std::vector<std::string>{"found", "missing", "found"}));
  ::close(dirFd);
  std::remove((std::string(folder) + "/a.png").c_str());
  ::rmdir(folder);
}

TEST(ClassifyDeath, EngineFaultsAgainstResources) {
  const struct {
    int status;
    WorkerDeath death;
  } cases[] = {
      {SIGSEGV, WorkerDeath::crash},       {SIGABRT, WorkerDeath::crash},
      {SIGBUS, WorkerDeath::crash},        {SIGFPE, WorkerDeath::crash},
      {SIGILL, WorkerDeath::crash},        {SIGKILL, WorkerDeath::resources},
      {SIGTERM, WorkerDeath::resources},   {SIGXCPU, WorkerDeath::resources},
      {0 << 8, WorkerDeath::resources},    {1 << 8, WorkerDeath::resources},
      {SIGSEGV | 0x80, WorkerDeath::crash},  // with a core dump
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classifyDeath(c.status), c.death) << "status " << c.status;
  }
}

}  // namespace
}  // namespace brindlow

namespace brindlow {
namespace {

// The scheduling's choice of the next image, without a process: within the
// window from the first image not yet taken, the first never sent with one
// worker, else the largest file never sent, the first of equals; each file's
// size asked once.
TEST(Schedule, NextImageWithinTheWindowLargestFirst) {
  const std::vector<long long> sizes = {5, 9, 9, 1, 30, 2, 40};
  const struct {
    const char* what;
    size_t nextTake, window, workers;
    std::vector<bool> sent;
    size_t expected;
  } cases[] = {
      {"one worker: name order", 0, 4, 1, {false, false, false, false, false, false, false}, 0},
      {"one worker: the first never sent", 0, 4, 1, {true, false, true, false, false, false, false}, 1},
      {"the largest of the window", 0, 4, 2, {false, false, false, false, false, false, false}, 1},
      {"the first of equals, then the next", 0, 4, 2, {false, true, false, false, false, false, false}, 2},
      {"the window moved on", 2, 4, 3, {true, true, true, false, false, false, false}, 4},
      {"beyond the window: none", 0, 2, 2, {true, true, false, false, false, false, false}, kNoImage},
      {"the window past the end", 5, 8, 2, {true, true, true, true, true, false, false}, 6},
      {"all sent", 0, 16, 2, std::vector<bool>(7, true), kNoImage},
  };
  for (const auto& c : cases) {
    std::vector<long long> bytes(sizes.size(), -1);
    std::vector<int> asked(sizes.size(), 0);
    const size_t next = nextToSend(c.nextTake, c.window, c.workers, c.sent, bytes, [&](size_t i) {
      ++asked[i];
      return sizes[i];
    });
    EXPECT_EQ(next, c.expected) << c.what;
    // Asked again, nothing is looked at twice.
    nextToSend(c.nextTake, c.window, c.workers, c.sent, bytes, [&](size_t i) {
      ++asked[i];
      return sizes[i];
    });
    for (size_t i = 0; i < asked.size(); ++i) EXPECT_LE(asked[i], 1) << c.what << " image " << i;
  }
}

TEST(Schedule, BudgetWaitIsWhatIsLeftAtMostASecond) {
  const struct {
    double limit, used;
    int expected;
  } cases[] = {{10, 0, 1000}, {10, 9.7501, 250}, {10, 9.9999999, 1}, {10, 10, 0}, {10, 12, 0}, {0.3, 0.1, 200}};
  for (const auto& c : cases) EXPECT_EQ(budgetWaitMs(c.limit, c.used), c.expected) << c.limit << " " << c.used;
}

}  // namespace
}  // namespace brindlow
