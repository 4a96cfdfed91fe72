// A private copy of an SQLite database file, so that a file the user owns is
// never opened in place (SQLite may write beside a database even to read it).
#pragma once

#include <filesystem>

#include "source/SnapshotFolder.h"

namespace quorvel::detail {

class DatabaseCopy {
 public:
  // Makes a new snapshot folder for `contents` in the temporary folder (temporaryFolder(); its
  // own mode 0700, locked and registered with ProcessCleanup as every snapshot
  // folder is, so that a signal or the next start's sweep removes it when
  // this process cannot) and copies `database` into it under the same name,
  // with its "-wal" and "-shm" companions when they exist. Throws
  // std::filesystem::filesystem_error (also for a source that is not a regular
  // file); the folder is removed again on failure.
  DatabaseCopy(const std::filesystem::path& database, SnapshotContents contents);
  DatabaseCopy(const DatabaseCopy&) = delete;
  DatabaseCopy& operator=(const DatabaseCopy&) = delete;

  // The copied database file.
  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& folder() const { return folder_.path(); }

 private:
  SnapshotFolder folder_;  // its end removes the copy
  std::filesystem::path path_;
};

}  // namespace quorvel::detail
