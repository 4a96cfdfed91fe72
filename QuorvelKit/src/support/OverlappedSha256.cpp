/*
 * Feeds a Sha256 from a second thread. add() copies each piece into spare_ outside the lock, waits
 * until pending_ is free, then swaps the copy in. hashPieces() swaps pending_ out into its own
 * buffer and hashes it with the lock released. The one condition variable changed_ signals in both
 * directions. stop() sets finishing_ and joins, and the worker first hashes any piece still
 * pending, so finishHex() covers every byte.
 */
#include "support/OverlappedSha256.h"

#include "support/PendingRemoval.h"

#include <system_error>
#include <utility>

namespace quorvel::detail {

OverlappedSha256::OverlappedSha256() {
  try {
    thread_ = std::thread([this] {
      blockTerminationSignals();
      hashPieces();
    });
  } catch (const std::system_error&) {
    // Hashed in add() instead: slower, but the digest is the same.
  }
}

OverlappedSha256::~OverlappedSha256() { stop(); }

void OverlappedSha256::add(std::string_view bytes) {
  if (!thread_.joinable()) {
    digest_.add(bytes);
    return;
  }
  spare_.assign(bytes);
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !hasPending_; });
  std::swap(spare_, pending_);
  hasPending_ = true;
  changed_.notify_all();
}

std::string OverlappedSha256::finishHex() {
  stop();
  return digest_.finishHex();
}

void OverlappedSha256::stop() {
  {
    const std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  changed_.notify_all();
  // stop() runs again from the destructor after finishHex(); joinable() is false by then, so the
  // second call only sets the flag.
  if (thread_.joinable()) thread_.join();
}

void OverlappedSha256::hashPieces() {
  std::string working;
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return hasPending_ || finishing_; });
    // A piece handed over before finishHex() is hashed before the thread ends.
    if (!hasPending_) return;
    std::swap(working, pending_);
    hasPending_ = false;
    changed_.notify_all();
    lock.unlock();
    digest_.add(working);
    lock.lock();
  }
}

}  // namespace quorvel::detail
