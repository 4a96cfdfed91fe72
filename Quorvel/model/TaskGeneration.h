// The number of the latest task of one kind (a load, a preview), so that the
// result of a task that a newer one replaced is dropped when it comes back.
// Each task takes a number when it starts; only the last number counts.
// Used on the interface thread only.
#pragma once

#include <cstdint>

namespace quorvel::app {

class TaskGeneration {
 public:
  // The number of a new task; every task started before it is stale from now on.
  std::uint64_t start() { return ++latest_; }
  // Makes every task started so far stale.
  void cancel() { ++latest_; }
  // Whether no task has started, or been cancelled, since `task`.
  bool isLatest(std::uint64_t task) const { return task == latest_; }

 private:
  std::uint64_t latest_ = 0;
};

}  // namespace quorvel::app
