#include "QuorvelKit/MessagesLibrary.h"

#include <map>
#include <string_view>

#include "QuorvelKit/SQLiteDatabase.h"
#include "source/SnapshotCopy.h"
#include "source/SnapshotFolder.h"
#include "source/TableCheck.h"
#include "support/FileWriting.h"
#include "support/OverlappedSha256.h"
#include "support/SystemFacts.h"
#include "support/TemporaryFolder.h"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

bool entryExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

}  // namespace

MessagesLibrary::MessagesLibrary(const fs::path& folderURL, const SnapshotAttempts& attempts) : folderURL_(folderURL) {
  const fs::path database = folderURL_ / "chat.db";
  if (!entryExists(database)) {
    throw SQLiteError("chat.db was not found in " + folderURL_.string() + ". Choose the Messages folder.");
  }

  const fs::path temporary = detail::temporaryFolderOutside(folderURL_);
  detail::removeStaleSnapshotFolders(temporary);
  // From here on a failure removes the folder with the member's end.
  snapshotFolder_ = std::make_unique<detail::SnapshotFolder>(temporary);
  snapshotDirectory_ = snapshotFolder_->path();

  // Each copy's digest is taken from the bytes as they are written to it,
  // hashed beside the copying; a file copied again in a later attempt
  // replaces its earlier digest.
  std::map<std::string, std::string> digests;
  const detail::CopiedDatabaseTimes modified = detail::copyDatabaseFiles(
      folderURL_, snapshotDirectory_, attempts, [&digests](const fs::path& from, const fs::path& to) {
        detail::OverlappedSha256 digest;
        detail::copyNewFileThrough(from, to, [&digest](std::string_view piece) { digest.add(piece); });
        digests[to.filename().string()] = digest.finishHex();
      });
  databaseModified_ = modified.database;
  computerName_ = detail::computerName();
  snapshotDate_ = detail::now();
  databaseSHA256_ = digests.at("chat.db");
  const fs::path wal = snapshotDirectory_ / "chat.db-wal";
  if (entryExists(wal) && fs::file_size(wal) > 0) {
    databaseWALSHA256_ = digests.at("chat.db-wal");
    databaseWALModified_ = modified.wal;
  }

  database_ = std::make_unique<SQLiteDatabase>(snapshotDirectory_ / "chat.db");
  detail::requireTables(*database_);
  // The snapshot is this library's own copy, which nothing else writes to:
  // SQLite may read its pages in place, clean file pages the kernel can drop,
  // rather than copying each into its cache.
  database_->mapIntoMemory(static_cast<std::int64_t>(fs::file_size(snapshotDirectory_ / "chat.db")));
  messageColumns_ = database_->columnNames("message");
  const auto recoverable = database_->columnNames("chat_recoverable_message_join");
  hasRecoverableJoin_ =
      recoverable.contains("chat_id") && recoverable.contains("message_id") && recoverable.contains("delete_date");
  database_->query("SELECT ROWID, id, service FROM handle", [&](const SQLiteDatabase::Row& row) {
    Handle handle{row.integerColumn(0), row.textColumn(1).value_or(""), row.textColumn(2).value_or("")};
    handles_[handle.rowID] = std::move(handle);
  });
}

MessagesLibrary::~MessagesLibrary() {
  database_.reset();
  snapshotFolder_.reset();
}

SQLiteDatabase::Work MessagesLibrary::statementWork() const { return database_->work(); }

const Handle* MessagesLibrary::handle(std::int64_t rowID) const {
  const auto found = handles_.find(rowID);
  return found == handles_.end() ? nullptr : &found->second;
}

}  // namespace quorvel
