#include "QuorvelKit/MessagesLibrary.h"

#include <sys/stat.h>

#include "QuorvelKit/Hashing.h"
#include "QuorvelKit/SQLiteDatabase.h"
#include "support/FileWriting.h"
#include "support/SystemFacts.h"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

// Removes the snapshot folder unless the open completes.
class SnapshotFolderGuard {
 public:
  explicit SnapshotFolderGuard(const fs::path& folder) : folder_(folder) {}
  ~SnapshotFolderGuard() {
    if (!committed_) {
      std::error_code ignored;
      fs::remove_all(folder_, ignored);
    }
  }
  void commit() { committed_ = true; }

 private:
  fs::path folder_;
  bool committed_ = false;
};

bool entryExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

std::optional<Instant> modificationDate(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9 -
         kReferenceDateUnixOffset;
}

}  // namespace

MessagesLibrary::MessagesLibrary(const fs::path& folderURL) : folderURL_(folderURL) {
  const fs::path database = folderURL_ / "chat.db";
  if (!entryExists(database)) {
    throw SQLiteError("chat.db was not found in " + folderURL_.string() + ". Choose the Messages folder.");
  }

  snapshotDirectory_ = fs::temp_directory_path() / ("Quorvel-" + detail::randomUUID());
  fs::create_directories(snapshotDirectory_);
  SnapshotFolderGuard guard(snapshotDirectory_);

  for (const char* suffix : {"", "-wal", "-shm"}) {
    const fs::path live = folderURL_ / (std::string("chat.db") + suffix);
    if (entryExists(live)) detail::copyNewFile(live, snapshotDirectory_ / live.filename());
  }

  databaseModified_ = modificationDate(database);
  computerName_ = detail::computerName();
  snapshotDate_ = detail::now();
  databaseSHA256_ = Hashing::sha256Hex(snapshotDirectory_ / "chat.db");
  // Hashed before SQLite opens the copy, so the digest is of what was copied.
  const fs::path wal = snapshotDirectory_ / "chat.db-wal";
  if (entryExists(wal) && fs::file_size(wal) > 0) databaseWALSHA256_ = Hashing::sha256Hex(wal);

  database_ = std::make_unique<SQLiteDatabase>(snapshotDirectory_ / "chat.db");
  messageColumns_ = database_->columnNames("message");
  database_->query("SELECT ROWID, id, service FROM handle", [&](const SQLiteDatabase::Row& row) {
    Handle handle{row.integerColumn(0), row.textColumn(1).value_or(""), row.textColumn(2).value_or("")};
    handles_[handle.rowID] = std::move(handle);
  });
  guard.commit();
}

MessagesLibrary::~MessagesLibrary() {
  database_.reset();
  std::error_code ignored;
  fs::remove_all(snapshotDirectory_, ignored);
}

const Handle* MessagesLibrary::handle(std::int64_t rowID) const {
  const auto found = handles_.find(rowID);
  return found == handles_.end() ? nullptr : &found->second;
}

}  // namespace quorvel
