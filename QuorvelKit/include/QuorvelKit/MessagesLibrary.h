// The open view of one Messages folder.
//
// Opening never touches the live database: chat.db and its -wal/-shm companions
// are copied, all three from one moment, into a private folder "Quorvel-<UUID>"
// in the temporary directory (TMPDIR when set and not empty, else /tmp, which
// is also taken for a TMPDIR at or inside the Messages folder), the copy is
// fingerprinted with SHA-256 and opened
// read-only. The library holds a shared flock on that folder for its whole
// life; opening a library first removes the snapshot folders that processes
// which no longer run left behind (ProcessCleanup removes a live one when the
// process must end early). Every row the
// library later returns comes from that one snapshot; attachment files are read
// from the chosen folder itself. Releasing the library closes the connection and
// removes the snapshot folder.
//
// Not safe for concurrent use: make and use it on one worker thread. The
// read-only facts (folderURL ... computerName) never change after construction.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "QuorvelKit/Model.h"
#include "QuorvelKit/SQLiteDatabase.h"

namespace quorvel {

class SQLiteDatabase;
namespace detail {
class SnapshotFolder;
}

// How often the snapshot is taken again while something writes to the folder.
struct SnapshotAttempts {
  int count = 5;
  // Runs between two attempts; an empty one waits one second.
  std::function<void()> pause;
};

// Whether MessagesLibrary::conversation counts the conversation's messages.
enum class ConversationTotals {
  counted,    // messageCount and the first and last dates as the listing has them
  uncounted,  // messageCount 0 and no dates: cheaper where only the chats matter
};

class MessagesLibrary {
 public:
  // Takes the snapshot of the folder's chat.db. Throws SQLiteError when chat.db
  // is missing ("chat.db was not found in <path>. Choose the Messages folder."),
  // cannot be opened, a table the library reads is a view, or its first
  // queries fail, and
  // std::filesystem::filesystem_error when the snapshot cannot be made or hashed.
  // When the database files change during every one of `attempts.count`
  // copies, throws SQLiteError "The Messages database changed while it was
  // being copied. Wait until nothing writes to the folder (quit Messages on the
  // Mac, or let the copy or sync finish), then try again."
  // On failure no snapshot folder is left behind.
  explicit MessagesLibrary(const std::filesystem::path& folderURL, const SnapshotAttempts& attempts = {});
  ~MessagesLibrary();
  MessagesLibrary(const MessagesLibrary&) = delete;
  MessagesLibrary& operator=(const MessagesLibrary&) = delete;

  const std::filesystem::path& folderURL() const { return folderURL_; }
  // When the snapshot was taken: after the copy, before the hash.
  Instant snapshotDate() const { return snapshotDate_; }
  // SHA-256 of the snapshot copy of chat.db (companions not included).
  const std::string& databaseSHA256() const { return databaseSHA256_; }
  // SHA-256 of the snapshot copy of chat.db-wal, which holds the messages not
  // yet moved into chat.db; absent when the folder had no such file or an
  // empty one.
  const std::optional<std::string>& databaseWALSHA256() const { return databaseWALSHA256_; }
  // Modification time of the live chat.db; absent when it cannot be read.
  std::optional<Instant> databaseModified() const { return databaseModified_; }
  // Modification time of the live chat.db-wal that was copied; absent when
  // databaseWALSHA256 is, or when it cannot be read.
  std::optional<Instant> databaseWALModified() const { return databaseWALModified_; }
  const std::string& computerName() const { return computerName_; }
  // The database keeps messages moved to Recently Deleted (macOS 13 and later).
  bool keepsRecentlyDeleted() const { return hasRecoverableJoin_; }

  // The snapshot's chats merged into conversations by participants (and group
  // name), newest first; chats with nothing to show are left out.
  // Throws SQLiteError.
  std::vector<Conversation> conversations() const;

  // The conversation that conversations() lists under `id`, found without
  // counting the messages of any other chat: the chats whose participants
  // (and group name) give `id` are tested for one message to show each, and
  // only with ConversationTotals::counted are the messages of those that have
  // one counted. Equal to the listing's entry (with `uncounted`, but for its
  // zero count and absent dates); absent when the listing has no such id.
  // Throws SQLiteError.
  std::optional<Conversation> conversation(const std::string& id,
                                           ConversationTotals totals = ConversationTotals::counted) const;

  // The owner's address most used for sent messages of the conversation
  // (`destination_caller_id`), exactly as stored; absent when the database has
  // no such column or no such message. Throws SQLiteError.
  std::optional<std::string> ownerIdentifier(const Conversation& in) const;

  // Every message of the conversation's chats, inclusive of both ends of the
  // optional range, with tapbacks folded into reactions and the rows that have
  // nothing to show counted in `skippedRows`. Messages the owner moved to
  // Recently Deleted from those chats are among them, each with its
  // `deletedDate`. Throws SQLiteError; never returns a partial load.
  MessageLoad load(const Conversation& in, std::optional<Instant> from = std::nullopt,
                   std::optional<Instant> to = std::nullopt) const;
  std::vector<Message> messages(const Conversation& in, std::optional<Instant> from = std::nullopt,
                                std::optional<Instant> to = std::nullopt) const;

  // Places a stored attachment location onto a path inside this folder's
  // `Attachments` subfolder; absent for anything that cannot be placed there or
  // that could lead outside it (".." or "." components, links out of the folder).
  // The file itself need not exist.
  std::optional<std::filesystem::path> resolveAttachmentPath(const std::string& stored) const;

  // The step budget of every statement on the snapshot and the most steps one
  // statement has taken so far (for measuring how far real work stays below
  // the budget).
  SQLiteDatabase::Work statementWork() const;

 private:
  std::map<std::int64_t, std::vector<Attachment>> loadAttachments(const std::string& chatList) const;
  const Handle* handle(std::int64_t rowID) const;

  std::filesystem::path folderURL_;
  Instant snapshotDate_ = 0;
  std::string databaseSHA256_;
  std::optional<std::string> databaseWALSHA256_;
  std::optional<Instant> databaseModified_;
  std::optional<Instant> databaseWALModified_;
  std::string computerName_;
  // Declared before the connection, so that the connection closes first.
  std::unique_ptr<detail::SnapshotFolder> snapshotFolder_;
  std::filesystem::path snapshotDirectory_;
  std::unique_ptr<SQLiteDatabase> database_;
  std::unordered_map<std::int64_t, Handle> handles_;
  std::set<std::string> messageColumns_;
  // The database keeps messages moved to Recently Deleted
  // (chat_recoverable_message_join with the columns read).
  bool hasRecoverableJoin_ = false;
};

}  // namespace quorvel
