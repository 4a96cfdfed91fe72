// Copying a live Messages database as it was at one moment.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "QuorvelKit/MessagesLibrary.h"

namespace quorvel::detail {

// Copies one file to a new file (copyNewFile by default; tests put a writer
// in between).
using FileCopier = std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)>;

// Copies chat.db and, when they exist, chat.db-wal and chat.db-shm from
// `folder` into the existing folder `into`, all three from one moment: the
// folder is watched with inotify for the whole copy, and each file's identity
// (device and inode), size, modification and change times are read before the
// first copy and after the last. When anything changed, the copies are
// removed and taken again after `attempts.pause`, at most `attempts.count`
// times in all; then SQLiteError "The Messages database changed while it was
// being copied. ..." is thrown and `into` is left as it was. Without inotify
// (none left for this user) the file facts alone decide. Returns the
// modification times of the chat.db and chat.db-wal that were copied; each
// absent when it cannot be read (or there is no such file). Other failures are thrown unchanged
// (std::filesystem::filesystem_error from `copy`), the copies made so far left in `into` for its owner to remove.
struct CopiedDatabaseTimes {
  std::optional<Instant> database;
  std::optional<Instant> wal;
};
CopiedDatabaseTimes copyDatabaseFiles(const std::filesystem::path& folder, const std::filesystem::path& into,
                                      const SnapshotAttempts& attempts, const FileCopier& copy);

}  // namespace quorvel::detail
