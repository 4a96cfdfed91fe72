// The registry of unfinished items and the signal handlers that remove them.
//
// A signal handler may only use async-signal-safe operations, so the registry
// is a fixed array reserved at start (no allocation, no locks) and each slot
// is guarded by one lock-free atomic state:
//
//   free -> claimed (path being written) -> armed (item exists) -> removing -> removed
//
// Only armed slots are removed; a slot being removed is not given back until
// the removal is over, so its path cannot change under the remover.
#include "QuorvelKit/ProcessCleanup.h"

#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "support/PendingRemoval.h"
#include "support/TreeRemoval.h"

namespace quorvel {

namespace {

enum State : int { kFree, kClaimed, kArmed, kRemoving, kRemoved };

struct Slot {
  std::atomic<int> state{kFree};
  detail::PendingRemoval::Kind kind = detail::PendingRemoval::Kind::file;
  char path[PATH_MAX] = {};
};

static_assert(std::atomic<int>::is_always_lock_free, "the registry is used from signal handlers");

constexpr std::size_t kSlots = 64;
std::array<Slot, kSlots> slots;

void removeItem(const Slot& slot) noexcept {
  if (slot.kind == detail::PendingRemoval::Kind::folder) {
    detail::removeTreeAt(AT_FDCWD, slot.path);
  } else {
    const int savedErrno = errno;
    ::unlink(slot.path);
    errno = savedErrno;
  }
}

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP};

void endBySignal(int signalNumber) {
  ProcessCleanup::removeUnfinishedFiles();
  // Die of the same signal, so that the parent sees how the process ended.
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(signalNumber, &byDefault, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signalNumber);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signalNumber);
  ::_exit(128 + signalNumber);
}

}  // namespace

namespace detail {

PendingRemoval::PendingRemoval(const std::filesystem::path& path, Kind kind) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  const std::string& text = absolute.native();
  if (error || text.empty() || text.size() >= PATH_MAX) return;
  for (std::size_t i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (slots[i].state.compare_exchange_strong(expected, kClaimed, std::memory_order_acquire)) {
      slots[i].kind = kind;
      std::memcpy(slots[i].path, text.c_str(), text.size() + 1);
      slot_ = static_cast<int>(i);
      return;
    }
  }
}

void PendingRemoval::arm() noexcept {
  if (slot_ < 0) return;
  int expected = kClaimed;
  slots[static_cast<std::size_t>(slot_)].state.compare_exchange_strong(expected, kArmed, std::memory_order_release);
}

void blockTerminationSignals() noexcept {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signalNumber : kHandledSignals) sigaddset(&signals, signalNumber);
  ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

PendingRemoval::~PendingRemoval() {
  if (slot_ < 0) return;
  auto& state = slots[static_cast<std::size_t>(slot_)].state;
  for (;;) {
    int current = state.load(std::memory_order_acquire);
    if (current == kRemoving) {
      // Another thread is removing the item right now; its path must stay.
      ::sched_yield();
      continue;
    }
    if (state.compare_exchange_weak(current, kFree, std::memory_order_release)) return;
  }
}

}  // namespace detail

void ProcessCleanup::removeUnfinishedFiles() noexcept {
  for (auto& slot : slots) {
    int expected = kArmed;
    if (!slot.state.compare_exchange_strong(expected, kRemoving, std::memory_order_acquire)) continue;
    removeItem(slot);
    slot.state.store(kRemoved, std::memory_order_release);
  }
}

void ProcessCleanup::installSignalHandlers() {
  struct sigaction handler {};
  handler.sa_handler = endBySignal;
  sigemptyset(&handler.sa_mask);
  // One clean-up at a time: a second signal waits until the first has ended
  // the process.
  for (const int signalNumber : kHandledSignals) sigaddset(&handler.sa_mask, signalNumber);
  for (const int signalNumber : kHandledSignals) {
    struct sigaction previous {};
    if (::sigaction(signalNumber, nullptr, &previous) != 0) {
      throw std::system_error(errno, std::generic_category(), "Cannot read the signal disposition");
    }
    if (previous.sa_handler == SIG_IGN) continue;
    if (::sigaction(signalNumber, &handler, nullptr) != 0) {
      throw std::system_error(errno, std::generic_category(), "Cannot install the signal handler");
    }
  }
}

}  // namespace quorvel
