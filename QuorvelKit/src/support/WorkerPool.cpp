#include "support/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "support/PendingRemoval.h"

namespace quorvel::detail {

namespace {

class WorkerPool {
 public:
  void run(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& task) {
    std::lock_guard exclusive(runMutex_);
    const std::size_t helpers = std::min(threads, count) - 1;
    startThreads(helpers);
    Run run{task, count};
    {
      std::lock_guard lock(mutex_);
      current_ = &run;
      wanted_ = helpers;
      ++generation_;
    }
    wake_.notify_all();
    work(run);
    std::unique_lock lock(mutex_);
    // The run ends when no helper is inside it and none can still join it.
    done_.wait(lock, [&] { return run.active == 0 && wanted_ == 0; });
    current_ = nullptr;
    lock.unlock();
    if (run.failure) std::rethrow_exception(run.failure);
  }

 private:
  struct Run {
    const std::function<void(std::size_t)>& task;
    std::size_t count;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;  // the first, under failureMutex
    std::mutex failureMutex;
    std::size_t active = 0;  // helpers inside the run, under the pool's mutex
  };

  static void work(Run& run) {
    for (std::size_t i = run.next++; i < run.count && !run.failed; i = run.next++) {
      try {
        run.task(i);
      } catch (...) {
        std::lock_guard lock(run.failureMutex);
        if (!run.failure) run.failure = std::current_exception();
        run.failed = true;
      }
    }
  }

  void startThreads(std::size_t wanted) {
    while (threads_.size() < wanted)
      threads_.emplace_back([this] {
        blockTerminationSignals();
        helperLoop();
      });
  }

  void helperLoop() {
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return generation_ != seen && wanted_ > 0; });
      seen = generation_;
      --wanted_;
      Run& run = *current_;
      ++run.active;
      lock.unlock();
      work(run);
      lock.lock();
      --run.active;
      if (run.active == 0 && wanted_ == 0) done_.notify_all();
    }
  }

  std::mutex runMutex_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  Run* current_ = nullptr;
  std::size_t wanted_ = 0;  // helpers still to join the current run
  std::uint64_t generation_ = 0;
  std::vector<std::thread> threads_;  // only ever grows; under runMutex_
};

// Never destroyed: its threads wait for work until the process ends, and the
// fonts of their font maps may be held by lines still to be drawn.
WorkerPool& pool() {
  static WorkerPool* const instance = new WorkerPool;
  return *instance;
}

}  // namespace

std::size_t workerThreadCount() { return std::max(1u, std::thread::hardware_concurrency()); }

void runOnWorkers(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& task) {
  if (count == 0) return;
  if (threads <= 1 || count == 1) {
    for (std::size_t i = 0; i < count; ++i) task(i);
    return;
  }
  pool().run(count, threads, task);
}

}  // namespace quorvel::detail
