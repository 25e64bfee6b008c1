#include "cli/batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brindlow {
namespace {

std::string lineFor(size_t index) { return "line " + std::to_string(index); }

// A reader that uneven images make finish out of order.
ReadImage unevenReader() {
  return [](size_t index) {
    std::this_thread::sleep_for(std::chrono::microseconds((index * 7919) % 5 * 300));
    return lineFor(index);
  };
}

struct OrderCase {
  int workers;
  size_t count;
  size_t window;
};

TEST(RunBatch, LinesComeOutInIndexOrder) {
  const OrderCase cases[] = {
      {1, 10, 1}, {2, 1, 2}, {4, 50, 4}, {4, 50, 8}, {8, 3, 16}, {16, 100, 32}, {3, 40, 1},
  };
  for (const OrderCase& c : cases) {
    std::vector<std::string> taken;
    BatchEnd end = runBatch(c.count, c.workers, c.window, unevenReader,
                            [&](const std::string& line) {
                              taken.push_back(line);
                              return true;
                            });
    EXPECT_EQ(end, BatchEnd::done);
    std::vector<std::string> expected;
    for (size_t i = 0; i < c.count; ++i) expected.push_back(lineFor(i));
    EXPECT_EQ(taken, expected) << c.workers << " workers, " << c.count << " images, window "
                               << c.window;
  }
}

// Each worker reads only on the thread that started it, and its reader is
// destroyed there too (an engine must not move between threads).
TEST(RunBatch, ReadersStayOnTheirOwnThread) {
  struct Owner {
    std::thread::id thread = std::this_thread::get_id();
    std::atomic<int>* wrongThread;
    ~Owner() {
      if (std::this_thread::get_id() != thread) ++*wrongThread;
    }
  };
  std::atomic<int> wrongThread{0};
  std::atomic<int> starts{0};
  StartWorker start = [&]() -> ReadImage {
    ++starts;
    auto owner = std::make_shared<Owner>();
    owner->wrongThread = &wrongThread;
    return [owner](size_t index) {
      if (std::this_thread::get_id() != owner->thread) ++*owner->wrongThread;
      return lineFor(index);
    };
  };
  size_t taken = 0;
  EXPECT_EQ(runBatch(30, 4, 8, start, [&](const std::string&) { return ++taken, true; }),
            BatchEnd::done);
  EXPECT_EQ(taken, 30u);
  EXPECT_EQ(starts.load(), 4);
  EXPECT_EQ(wrongThread.load(), 0);
}

// Image 0 is slow: it is held until the others have filled the window (or a
// few seconds have passed), so a batch that ran on past the window would
// show more finished lines waiting.
TEST(RunBatch, SlowImageHoldsBackAtMostAWindowOfLines) {
  const struct {
    int workers;
    size_t window;
  } cases[] = {{4, 4}, {4, 8}, {2, 2}, {8, 16}};
  for (const auto& c : cases) {
    std::mutex mutex;
    std::condition_variable changed;
    size_t finished = 0, taken = 0, mostWaiting = 0;
    ReadImage read = [&](size_t index) {
      if (index == 0) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return finished >= c.window - 1; });
        // Time for a batch that ignored the window to run further ahead.
        changed.wait_for(lock, std::chrono::milliseconds(100), [] { return false; });
      }
      std::lock_guard<std::mutex> lock(mutex);
      ++finished;
      mostWaiting = std::max(mostWaiting, finished - taken);
      changed.notify_all();
      return lineFor(index);
    };
    std::vector<std::string> lines;
    BatchEnd end = runBatch(
        60, c.workers, c.window, [&] { return read; },
        [&](const std::string& line) {
          std::lock_guard<std::mutex> lock(mutex);
          ++taken;
          lines.push_back(line);
          return true;
        });
    EXPECT_EQ(end, BatchEnd::done);
    ASSERT_EQ(lines.size(), 60u);
    EXPECT_EQ(lines.front(), lineFor(0));
    EXPECT_EQ(lines.back(), lineFor(59));
    // The head itself counts among the finished until it is taken.
    EXPECT_LE(mostWaiting, c.window) << c.workers << " workers, window " << c.window;
    EXPECT_GE(mostWaiting, c.window - 1) << c.workers << " workers, window " << c.window;
  }
}

// The others may have read a window's worth meanwhile, but no line is taken.
TEST(RunBatch, WorkerThatCannotStartMeansNoLineIsTaken) {
  const struct {
    int workers;
    int failing;  // which start fails, from 1
  } cases[] = {{4, 3}, {4, 1}, {4, 4}, {1, 1}};
  for (const auto& c : cases) {
    std::atomic<int> starts{0}, reads{0};
    StartWorker start = [&]() -> ReadImage {
      if (++starts == c.failing) {
        // Late, so that the others are reading by then.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return {};
      }
      return [&](size_t index) {
        ++reads;
        return lineFor(index);
      };
    };
    size_t taken = 0;
    EXPECT_EQ(runBatch(1000, c.workers, 8, start,
                       [&](const std::string&) { return ++taken, true; }),
              BatchEnd::workerFailed);
    EXPECT_EQ(starts.load(), c.workers);
    EXPECT_EQ(taken, 0u);
    EXPECT_LE(reads.load(), 8);
  }
}

TEST(RunBatch, FailedTakeStopsTheBatch) {
  std::atomic<int> reads{0};
  ReadImage read = [&](size_t index) {
    ++reads;
    return lineFor(index);
  };
  std::vector<std::string> taken;
  BatchEnd end = runBatch(1000, 4, 8, [&] { return read; }, [&](const std::string& line) {
    taken.push_back(line);
    return taken.size() < 6;
  });
  EXPECT_EQ(end, BatchEnd::takeFailed);
  ASSERT_EQ(taken.size(), 6u);
  EXPECT_EQ(taken.back(), lineFor(5));
  // Nothing is read past the window after the failed line.
  EXPECT_LE(reads.load(), 6 + 8);
}

}  // namespace
}  // namespace brindlow
