// The private folder that holds one private copy of a database: a library's
// copy of the Messages database, or the copy a contacts read works on.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "support/PendingRemoval.h"

namespace quorvel::detail {

// What a snapshot folder holds, which its name tells.
enum class SnapshotContents {
  messages,  // "Quorvel-<UUID>"
  contacts,  // "Quorvel-Contacts-<UUID>"
};

// A new folder named for `contents` with an upper-case UUID inside `parent`,
// readable by this user only. For its whole life the object holds a shared flock on the
// folder, which tells other processes that it is in use, and registers it
// with ProcessCleanup. Its end removes the folder with everything in it
// (failures ignored) and then drops the lock.
class SnapshotFolder {
 public:
  // Creates `parent` when missing. Throws std::filesystem::filesystem_error.
  explicit SnapshotFolder(const std::filesystem::path& parent, SnapshotContents contents = SnapshotContents::messages);
  ~SnapshotFolder();
  SnapshotFolder(const SnapshotFolder&) = delete;
  SnapshotFolder& operator=(const SnapshotFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int lock_ = -1;
  std::optional<PendingRemoval> removal_;
};

// Whether `name` is exactly "Quorvel-", "Contacts-" or nothing, and a UUID in
// the upper-case canonical form, as SnapshotFolder names its folders.
bool isSnapshotFolderName(std::string_view name);

// Removes the snapshot folders in `parent` that processes which no longer run
// (a crash, SIGKILL) left behind: real folders (never links) with a snapshot
// folder's name, owned by this user, on which an exclusive flock can be taken
// without waiting (a live library holds a shared one). Folders are opened
// with O_NOFOLLOW and emptied with *at calls, so no link is followed. Best
// effort: anything that fails is left as it is. Never throws.
void removeStaleSnapshotFolders(const std::filesystem::path& parent) noexcept;

}  // namespace quorvel::detail
