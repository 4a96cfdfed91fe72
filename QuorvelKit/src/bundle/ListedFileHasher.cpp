/*
 * Runs a pool of worker threads that take queued files from a shared deque, hash each through the
 * opener, and store one Outcome per name under a single mutex. rows() then collects those outcomes
 * on the calling thread in the caller's order. Workers notify progressed_ after each chunk and
 * each finished file. Destruction asks every worker to stop, each abandons its file between
 * chunks, and the jthreads join.
 */
#include "bundle/ListedFileHasher.h"

#include <algorithm>
#include <utility>

#include "support/PendingRemoval.h"

namespace quorvel::detail {

namespace {

// Thrown between chunks once the hasher is being destroyed; never leaves a
// worker.
struct Abandoned {};

}  // namespace

ListedFileHasher::ListedFileHasher(ListedFileOpener open, unsigned threads) : open_(std::move(open)) {
  threads_.reserve(threads);
  // std::max means a request for zero threads still starts one worker, so queued files are always
  // hashed.
  for (unsigned k = 0; k < std::max(threads, 1u); ++k) {
    threads_.emplace_back([this](const std::stop_token& stop) {
      detail::blockTerminationSignals();
      work(stop);
    });
  }
}

ListedFileHasher::~ListedFileHasher() {
  // All asked first, so that they stop side by side rather than in turn.
  for (std::jthread& thread : threads_) thread.request_stop();
}

unsigned ListedFileHasher::defaultThreadCount() {
  const unsigned processors = std::thread::hardware_concurrency();
  return std::clamp(processors > 1 ? processors - 1 : 1u, 1u, 4u);
}

void ListedFileHasher::add(ExportBundle::ListedFile file) {
  {
    const std::scoped_lock lock(mutex_);
    // Creates an empty, not-done Outcome now, so rows() can wait on this name before any worker
    // has picked the file up.
    outcomes_[file.name];
    queue_.push_back(std::move(file));
  }
  queued_.notify_one();
}

void ListedFileHasher::work(const std::stop_token& stop) {
  for (;;) {
    ExportBundle::ListedFile file;
    {
      std::unique_lock lock(mutex_);
      // The stop-aware wait returns false once stop is requested while the queue is empty, which
      // ends the worker.
      if (!queued_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
      file = std::move(queue_.front());
      queue_.pop_front();
    }
    Outcome outcome{.done = true};
    try {
      outcome.row = listedRow(file, open_(file), [&] {
        // Throwing here unwinds listedRow so the file is dropped within one chunk, and its outcome
        // is never stored.
        if (stop.stop_requested()) throw Abandoned{};
        ++outcome.chunks;
        {
          const std::scoped_lock lock(mutex_);
          ++chunksHashed_;
        }
        progressed_.notify_all();
      });
    } catch (const Abandoned&) {
      return;
    } catch (...) {
      outcome.error = std::current_exception();
    }
    {
      const std::scoped_lock lock(mutex_);
      outcomes_[file.name] = std::move(outcome);
    }
    progressed_.notify_all();
  }
}

std::vector<ListedRow> ListedFileHasher::rows(const std::vector<ExportBundle::ListedFile>& files,
                                              const std::function<void(std::size_t hashed)>& onFileHashed,
                                              std::size_t alreadyHashed, const std::function<void()>& whileWaiting) {
  std::vector<ListedRow> rows;
  std::size_t hashed = alreadyHashed;
  for (const ExportBundle::ListedFile& file : files) {
    Outcome outcome;
    {
      std::unique_lock lock(mutex_);
      for (;;) {
        const std::size_t seen = chunksHashed_;
        // Wakes when this file is done or when the shared chunk count has moved since the last
        // look; several chunks may pass in one wake.
        progressed_.wait(lock, [&] { return outcomes_.at(file.name).done || chunksHashed_ != seen; });
        if (outcomes_.at(file.name).done) break;
        // Progress is reported with the lock released: it may take its time
        // or throw.
        lock.unlock();
        if (whileWaiting) whileWaiting();
        lock.lock();
      }
      outcome = std::move(outcomes_.at(file.name));
    }
    if (outcome.error) std::rethrow_exception(outcome.error);
    if (whileWaiting) {
      // Replays one call per chunk of this file, as often as hashListedFiles would call
      // betweenChunks.
      for (std::size_t chunk = 0; chunk < outcome.chunks; ++chunk) whileWaiting();
    }
    rows.push_back(std::move(outcome.row));
    ++hashed;
    if (onFileHashed) onFileHashed(hashed);
  }
  return rows;
}

}  // namespace quorvel::detail
