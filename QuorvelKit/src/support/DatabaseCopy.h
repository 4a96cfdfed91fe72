// A private copy of an SQLite database file, so that a file the user owns is
// never opened in place (SQLite may write beside a database even to read it).
#pragma once

#include <filesystem>
#include <string_view>

namespace quorvel::detail {

class DatabaseCopy {
 public:
  // Makes a new folder "Quorvel-<label>-<UUID>" (mode 0700) in the temporary
  // folder (temporaryFolder()) and copies `database` into it under the same name, with its
  // "-wal" and "-shm" companions when they exist. Throws
  // std::filesystem::filesystem_error (also for a source that is not a regular
  // file); the folder is removed again on failure.
  DatabaseCopy(const std::filesystem::path& database, std::string_view label);
  // Removes the folder with everything in it.
  ~DatabaseCopy();
  DatabaseCopy(const DatabaseCopy&) = delete;
  DatabaseCopy& operator=(const DatabaseCopy&) = delete;

  // The copied database file.
  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  void removeFolder() noexcept;

  std::filesystem::path folder_;
  std::filesystem::path path_;
};

}  // namespace quorvel::detail
