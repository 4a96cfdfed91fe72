/*
 * Records where an export's data came from: the snapshot date, the database digest and
 * modification time, the write-ahead log's digest and time when present, the computer, the
 * exporting user, the folder, and whether recently deleted messages are kept. The library
 * constructor takes every value except exportedBy from the MessagesLibrary, and exportedBy comes
 * from defaultExportedBy.
 */
#include "QuorvelKit/ExportOptions.h"
#include "QuorvelKit/MessagesLibrary.h"
#include "support/SystemFacts.h"
#include "support/Utf8.h"

namespace quorvel {

SourceInfo::SourceInfo(Instant snapshotDate, std::string databaseSHA256, std::optional<Instant> databaseModified,
                       std::string computerName, std::string exportedBy, std::filesystem::path messagesFolder,
                       std::optional<std::string> databaseWALSHA256, std::optional<Instant> databaseWALModified,
                       bool keepsRecentlyDeleted)
    : snapshotDate(snapshotDate),
      databaseSHA256(std::move(databaseSHA256)),
      databaseModified(databaseModified),
      computerName(std::move(computerName)),
      exportedBy(std::move(exportedBy)),
      messagesFolder(std::move(messagesFolder)),
      databaseWALSHA256(std::move(databaseWALSHA256)),
      databaseWALModified(databaseWALModified),
      keepsRecentlyDeleted(keepsRecentlyDeleted) {}

SourceInfo::SourceInfo(const MessagesLibrary& library)
    : SourceInfo(library.snapshotDate(), library.databaseSHA256(), library.databaseModified(), library.computerName(),
                 defaultExportedBy(), library.folderURL(), library.databaseWALSHA256(), library.databaseWALModified(),
                 library.keepsRecentlyDeleted()) {}

// Gives text such as "Linux user <login> on <version>", passed through repairUtf8 so that stray
// bytes in the login name or system version do not reach the exhibit unrepaired.
std::string SourceInfo::defaultExportedBy() {
#ifdef __APPLE__
  constexpr const char* platform = "macOS user ";
#else
  constexpr const char* platform = "Linux user ";
#endif
  // A court exhibit names the platform it was really made on.
  return detail::repairUtf8(platform + detail::loginName() + " on " + detail::systemVersion());
}

}  // namespace quorvel
