#include "cli/batch.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace brindlow {
namespace {

struct Shared {
  std::mutex mutex;
  std::condition_variable workerWakes;  // room in the window, or stop
  std::condition_variable takerWakes;   // the next line is ready, or a worker started
  size_t count = 0;
  size_t window = 1;
  int workers = 0;
  int started = 0;
  bool failed = false;  // some worker could not start
  bool stop = false;
  size_t nextRead = 0;  // the next index a worker takes
  size_t nextTake = 0;  // the next index whose line is taken
  // Finished lines not yet taken, index i at i % window.
  std::vector<std::optional<std::string>> slots;
};

void workerLoop(Shared& shared, const StartWorker& start) {
  ReadImage read = start();
  std::unique_lock<std::mutex> lock(shared.mutex);
  ++shared.started;
  if (!read) shared.failed = true;
  shared.workerWakes.notify_all();
  shared.takerWakes.notify_one();
  while (true) {
    shared.workerWakes.wait(lock, [&] {
      return shared.stop || shared.failed || shared.nextRead >= shared.count ||
             shared.nextRead < shared.nextTake + shared.window;
    });
    if (shared.stop || shared.failed || shared.nextRead >= shared.count) break;
    size_t index = shared.nextRead++;
    lock.unlock();
    std::string line = read(index);
    lock.lock();
    shared.slots[index % shared.window] = std::move(line);
    if (index == shared.nextTake) shared.takerWakes.notify_one();
  }
  lock.unlock();
  read = nullptr;  // the reader (and its engine) ends on this thread
}

}  // namespace

BatchEnd runBatch(size_t count, int workers, size_t window, const StartWorker& start,
                  const TakeLine& take) {
  Shared shared;
  shared.count = count;
  shared.workers = std::max(workers, 1);
  shared.window = std::max<size_t>(window, 1);
  shared.slots.resize(shared.window);

  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(shared.workers));
  for (int i = 0; i < shared.workers; ++i) {
    threads.emplace_back(workerLoop, std::ref(shared), std::cref(start));
  }
  auto finish = [&](BatchEnd end) {
    {
      std::lock_guard<std::mutex> lock(shared.mutex);
      shared.stop = true;
    }
    shared.workerWakes.notify_all();
    for (std::thread& thread : threads) thread.join();
    return end;
  };

  std::unique_lock<std::mutex> lock(shared.mutex);
  shared.takerWakes.wait(lock, [&] { return shared.failed || shared.started == shared.workers; });
  if (shared.failed) {
    lock.unlock();
    return finish(BatchEnd::workerFailed);
  }
  for (size_t index = 0; index < count; ++index) {
    std::optional<std::string>& slot = shared.slots[index % shared.window];
    shared.takerWakes.wait(lock, [&] { return slot.has_value(); });
    std::string line = std::move(*slot);
    slot.reset();
    lock.unlock();
    if (!take(line)) return finish(BatchEnd::takeFailed);
    lock.lock();
    // Only now: the line being written still counts against the window.
    shared.nextTake = index + 1;
    shared.workerWakes.notify_all();
  }
  lock.unlock();
  return finish(BatchEnd::done);
}

}  // namespace brindlow
