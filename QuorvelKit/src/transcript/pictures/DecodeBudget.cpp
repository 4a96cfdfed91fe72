#include "transcript/pictures/DecodeBudget.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace quorvel::pdf {

namespace {

constexpr std::chrono::seconds kLongestWait{5};

struct Budget {
  std::mutex mutex;
  std::condition_variable freed;
  double held = 0;
  int leases = 0;
};

Budget& budget() {
  static Budget shared;
  return shared;
}

}  // namespace

DecodeLease::DecodeLease(double pixels) : pixels_(std::max(0.0, pixels)) {
  Budget& shared = budget();
  std::unique_lock lock(shared.mutex);
  // Bounded wait: a decoder that gdk-pixbuf runs under its global lock (a
  // loader not marked thread-safe) could otherwise wait on one that needs
  // that lock to finish. After the wait the budget is overdrawn once.
  shared.freed.wait_for(lock, kLongestWait,
                        [&] { return shared.leases == 0 || shared.held + pixels_ <= kDecodeBudgetPixels; });
  shared.held += pixels_;
  ++shared.leases;
}

DecodeLease::~DecodeLease() { release(); }

DecodeLease::DecodeLease(DecodeLease&& other) noexcept : pixels_(std::exchange(other.pixels_, -1)) {}

DecodeLease& DecodeLease::operator=(DecodeLease&& other) noexcept {
  if (this != &other) {
    release();
    pixels_ = std::exchange(other.pixels_, -1);
  }
  return *this;
}

void DecodeLease::release() {
  if (pixels_ < 0) return;  // moved from, or never leased
  Budget& shared = budget();
  {
    std::lock_guard lock(shared.mutex);
    shared.held -= pixels_;
    --shared.leases;
  }
  shared.freed.notify_all();
  pixels_ = -1;
}

}  // namespace quorvel::pdf
