/*
 * Copies a database file and whichever of its "-wal" and "-shm" companions exist into a new
 * snapshot folder, keeping the database's file name.
 */
#include "support/DatabaseCopy.h"

#include <system_error>

#include "support/FileWriting.h"
#include "support/TemporaryFolder.h"

namespace quorvel::detail {

namespace fs = std::filesystem;

DatabaseCopy::DatabaseCopy(const fs::path& database, SnapshotContents contents)
    : folder_(temporaryFolder(), contents), path_(folder_.path() / database.filename()) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const fs::path source = database.string() + suffix;
    std::error_code error;
    // The database itself is always copied, so a missing one throws; a companion is skipped when
    // absent, or when its status cannot be read.
    if (*suffix != '\0' && !fs::exists(fs::symlink_status(source, error))) continue;
    copyNewFile(source, path_.string() + suffix);
  }
}

}  // namespace quorvel::detail
