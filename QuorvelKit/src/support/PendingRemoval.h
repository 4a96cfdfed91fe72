// The registry behind ProcessCleanup: items to remove if the process must end
// before they are finished.
#pragma once

#include <filesystem>

namespace quorvel::detail {

// Registers one path for removal by ProcessCleanup::removeUnfinishedFiles()
// for the life of this object. Nothing is removed until arm() says that the
// item exists and belongs to the caller, so a name that turned out to be taken
// (an O_EXCL create that failed) is never removed. The object's end only
// unregisters the path; removing the item on an ordinary failure stays the
// owner's job. When the registry is full or the path too long, the item is
// simply not registered.
class PendingRemoval {
 public:
  enum class Kind {
    file,    // unlinked; never a folder
    folder,  // removed with everything in it
  };

  PendingRemoval(const std::filesystem::path& path, Kind kind);
  ~PendingRemoval();
  PendingRemoval(const PendingRemoval&) = delete;
  PendingRemoval& operator=(const PendingRemoval&) = delete;

  // The item now exists and is ours to remove.
  void arm() noexcept;

 private:
  int slot_ = -1;
};

// Blocks SIGINT, SIGTERM and SIGHUP on the calling thread, so that they reach
// the thread that started the work: a worker thread of the kit calls it first.
// The handler of installSignalHandlers then runs where the work it cuts short
// is held, not beside it while a copy goes on to finish and be moved into
// place under the name the handler no longer knows.
void blockTerminationSignals() noexcept;

}  // namespace quorvel::detail
