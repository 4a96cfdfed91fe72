// Opening a Messages folder: the snapshot, its fingerprint and its lifetime.
#include "QuorvelKit/MessagesLibrary.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ExpectThrow.h"
#include "FixtureFolder.h"
#include "QuorvelKit/Hashing.h"
#include "QuorvelKit/SQLiteError.h"

namespace quorvel {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Each test gets a temporary directory of its own, so that snapshot folders of
// tests running in parallel do not mix.
class MessagesLibraryTest : public ::testing::Test {
 protected:
  // The standard library's temp_directory_path follows TMPDIR, and so does the library's snapshot
  // location, so snapshotFolders sees only this test's folders. TearDown unsets the variable; it
  // does not restore an earlier value.
  void SetUp() override { ::setenv("TMPDIR", tmp.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("TMPDIR"); }
  TempDir tmp;
};

// The snapshot folders ("Quorvel-<UUID>") currently in the temporary directory.
std::set<fs::path> snapshotFolders() {
  // Collects every entry in the current temporary directory whose name starts with "Quorvel-".
  std::set<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
    if (entry.path().filename().string().starts_with("Quorvel-")) folders.insert(entry.path());
  }
  return folders;
}

// Returns the first snapshot folder not present in before, or an empty path when none appeared;
// callers check for the empty path.
fs::path newSnapshotFolder(const std::set<fs::path>& before) {
  for (const auto& folder : snapshotFolders()) {
    if (!before.contains(folder)) return folder;
  }
  return {};
}

TEST_F(MessagesLibraryTest, SnapshotHoldsOnlyTheDatabaseAndIsRemovedOnRelease) {
  FixtureFolder f;
  f.db.add(HandleRow{.rowID = 1, .id = "+15551230001"});
  f.close();
  const auto before = snapshotFolders();
  fs::path snapshot;
  {
    MessagesLibrary library(f.folder());
    snapshot = newSnapshotFolder(before);
    ASSERT_FALSE(snapshot.empty());
    const auto name = snapshot.filename().string();
    // "Quorvel-" is 8 characters, and a UUID in text form is 36, so the name is 44 characters
    // long.
    ASSERT_EQ(name.size(), std::string("Quorvel-").size() + 36);
    // Compares the suffix with an uppercased copy of itself, which passes only if the UUID has no
    // lowercase letters.
    EXPECT_EQ(name.substr(8), [&] {
      std::string upper = name.substr(8);
      for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return upper;
    }());
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(snapshot)) files.push_back(entry.path().filename());
    EXPECT_EQ(files, std::vector<std::string>{"chat.db"});
    EXPECT_EQ(library.databaseSHA256(), Hashing::sha256Hex(f.folder() / "chat.db"));
    EXPECT_EQ(library.folderURL(), f.folder());
    EXPECT_FALSE(library.computerName().empty());
    ASSERT_TRUE(library.databaseModified());
    // The fixture has just written the file, so its modification time must lie within a minute of
    // when the snapshot was taken.
    EXPECT_NEAR(*library.databaseModified(), library.snapshotDate(), 60);
  }
  // Leaving the block destroyed the library, which must have removed its snapshot folder.
  EXPECT_FALSE(fs::exists(snapshot));
}

// The handle row lives only in chat.db-wal. The snapshot must copy both companions, so that a new
// library sees rows that were never checkpointed into chat.db.
TEST_F(MessagesLibraryTest, CopiesWalCompanionsAndReadsRowsThatLiveOnlyInTheWal) {
  FixtureFolder f(SchemaKind::current, /*wal=*/true);
  f.db.add(HandleRow{.rowID = 7, .id = "someone@example.com"});
  ASSERT_TRUE(fs::exists(f.folder() / "chat.db-wal"));
  const auto before = snapshotFolders();
  MessagesLibrary library(f.folder());
  const auto snapshot = newSnapshotFolder(before);
  EXPECT_TRUE(fs::exists(snapshot / "chat.db-wal"));
  EXPECT_TRUE(fs::exists(snapshot / "chat.db-shm"));
  // The main file is fingerprinted, and the log that holds the rows not yet in it.
  EXPECT_EQ(library.databaseSHA256(), Hashing::sha256Hex(snapshot / "chat.db"));
  EXPECT_EQ(library.databaseWALSHA256(), Hashing::sha256Hex(f.folder() / "chat.db-wal"));
  // These rows are written after the first snapshot was taken.
  f.db.add(ChatRow{.rowID = 1, .identifier = "someone@example.com", .handleIDs = {7}});
  f.db.add(MessageRow{.rowID = 1, .text = "only in the wal", .handleID = 7, .date = f.date(0), .chatIDs = {1}});
  // The snapshot does not see rows written after it was taken...
  EXPECT_TRUE(library.conversations().empty());
  // ...and a new snapshot does, although they are still only in the -wal file.
  MessagesLibrary again(f.folder());
  ASSERT_EQ(again.conversations().size(), 1u);
  // Only chat.db-wal changed, so the fingerprint of chat.db stays the same.
  EXPECT_EQ(again.databaseSHA256(), library.databaseSHA256());
}

// The digests are taken while the files are copied, from the bytes written:
// they must be those of the snapshot's files, over several read chunks, for
// a database with and without rows that live only in its -wal file.
TEST_F(MessagesLibraryTest, DigestsAreThoseOfTheSnapshotFilesAsWritten) {
  // The loop runs once without and once with a write-ahead log. 600 rows of 4000 bytes each push
  // the copied file past 1 MiB, so the hashing spans many chunks.
  for (const bool wal : {false, true}) {
    FixtureFolder f(SchemaKind::current, wal);
    f.db.add(HandleRow{.rowID = 1, .id = "+15551230001"});
    f.db.add(ChatRow{.rowID = 1, .identifier = "+15551230001", .handleIDs = {1}});
    f.db.begin();
    for (std::int64_t i = 1; i <= 600; ++i) {
      f.db.add(MessageRow{
          .rowID = i, .text = std::string(4000, static_cast<char>('a' + i % 26)), .handleID = 1, .chatIDs = {1}});
    }
    f.db.commit();
    // Without a log, the fixture is closed so that all rows are in chat.db. With one, it stays
    // open so that the rows remain in chat.db-wal.
    if (!wal) f.close();
    const auto before = snapshotFolders();
    MessagesLibrary library(f.folder());
    const auto snapshot = newSnapshotFolder(before);
    ASSERT_GT(fs::file_size(snapshot / (wal ? "chat.db-wal" : "chat.db")), 1u << 20) << wal;
    EXPECT_EQ(library.databaseSHA256(), Hashing::sha256Hex(snapshot / "chat.db")) << wal;
    // The digest also matches the source chat.db, so the copy is byte for byte the same.
    EXPECT_EQ(library.databaseSHA256(), Hashing::sha256Hex(f.folder() / "chat.db")) << wal;
    if (wal) {
      EXPECT_EQ(library.databaseWALSHA256(), Hashing::sha256Hex(snapshot / "chat.db-wal"));
      // All 600 rows are visible, although they live only in the log.
      EXPECT_EQ(library.conversations().at(0).messageCount, 600);
    } else {
      // With no log file there is no log digest.
      EXPECT_FALSE(library.databaseWALSHA256());
    }
  }
}

// Writing the snapshot into the Messages folder would change the folder it
// fingerprints; such a TMPDIR is passed over for /tmp, and so is an empty one.
TEST_F(MessagesLibraryTest, TheSnapshotIsNeverTakenInsideTheMessagesFolder) {
  // Each case points TMPDIR somewhere that resolves into the Messages folder, or leaves it empty.
  // The library must still load, must create no "Quorvel-" entry anywhere under the folder, and
  // must leave the modification times of the folder and its subfolder unchanged.
  FixtureFolder f;
  f.db.add(HandleRow{.rowID = 1, .id = "+15551230001"});
  f.db.add(ChatRow{.rowID = 1, .identifier = "+15551230001", .handleIDs = {1}});
  f.db.add(MessageRow{.rowID = 1, .text = "hi", .handleID = 1, .date = f.date(0), .chatIDs = {1}});
  f.close();
  fs::create_directory(f.folder() / "inside");
  const fs::path link = f.dir() / "link to Messages";
  fs::create_directory_symlink(f.folder(), link);
  const struct {
    const char* what;
    std::string tmpdir;
    fs::path opened;
  } cases[] = {
      {"the folder itself", f.folder(), f.folder()},
      {"the folder with a trailing slash", f.folder().string() + "/", f.folder()},
      {"a folder inside it", f.folder() / "inside", f.folder()},
      {"a link to it", link, f.folder()},
      {"the folder, opened through a link", f.folder(), link},
      {"a link inside it", link / "inside", f.folder()},
      {"empty", "", f.folder()},
  };
  // A directory's modification time changes whenever an entry is created or removed in it. So an
  // unchanged time, in seconds and nanoseconds, shows that no snapshot folder came and went there.
  const auto modified = [&](const fs::path& folder) {
    struct stat info {};
    EXPECT_EQ(::stat(folder.c_str(), &info), 0);
    return std::pair(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::setenv("TMPDIR", c.tmpdir.c_str(), 1);
    const auto folderBefore = modified(f.folder());
    const auto insideBefore = modified(f.folder() / "inside");
    // An exception is recorded as a failure instead of ending the test, so the remaining cases
    // still run.
    try {
      MessagesLibrary library(c.opened);
      EXPECT_EQ(library.conversations().size(), 1u);
      for (const auto& entry : fs::recursive_directory_iterator(f.folder())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("Quorvel-")) << entry.path();
      }
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
    }
    EXPECT_EQ(modified(f.folder()), folderBefore);
    EXPECT_EQ(modified(f.folder() / "inside"), insideBefore);
  }
}

// Two libraries on the same folder get separate snapshots. Releasing the first removes only its
// own snapshot and leaves the second's chat.db in place.
TEST_F(MessagesLibraryTest, TwoLibrariesOnOneFolderUseTheirOwnSnapshots) {
  FixtureFolder f;
  f.close();
  const auto before = snapshotFolders();
  auto first = std::make_unique<MessagesLibrary>(f.folder());
  const auto firstSnapshot = newSnapshotFolder(before);
  const auto afterFirst = snapshotFolders();
  MessagesLibrary second(f.folder());
  const auto secondSnapshot = newSnapshotFolder(afterFirst);
  ASSERT_NE(firstSnapshot, secondSnapshot);
  first.reset();
  EXPECT_FALSE(fs::exists(firstSnapshot));
  EXPECT_TRUE(fs::exists(secondSnapshot / "chat.db"));
}

// A folder with no chat.db fails with this exact text and leaves no snapshot folder behind.
TEST_F(MessagesLibraryTest, AFolderWithoutChatDbFailsWithTheExactTextAndLeavesNothing) {
  TempDir dir;
  const auto before = snapshotFolders();
  EXPECT_THROW_MSG(MessagesLibrary library(dir.path()), SQLiteError,
                   "chat.db was not found in " + dir.path().string() + ". Choose the Messages folder.");
  EXPECT_EQ(snapshotFolders(), before);
}

TEST_F(MessagesLibraryTest, BrokenDatabasesFailWithSQLiteErrorAndLeaveNoSnapshot) {
  // Random bytes, an empty file, and a 100-byte SQLite header with no pages: each must fail as a
  // SQLiteError, not crash, and must leave no snapshot folder.
  const std::pair<const char*, std::string> cases[] = {
      {"random bytes", std::string(4096, '\x5a')},
      {"empty file", ""},
      {"sqlite header only", std::string("SQLite format 3\0", 16) + std::string(84, '\0')},
  };
  for (const auto& [name, bytes] : cases) {
    TempDir dir;
    fixtures::MessagesFolderWriter::writeRaw(dir / "chat.db", bytes);
    const auto before = snapshotFolders();
    EXPECT_THROW(MessagesLibrary library(dir.path()), SQLiteError) << name;
    EXPECT_EQ(snapshotFolders(), before) << name;
  }
}

TEST_F(MessagesLibraryTest, ADatabaseWithoutTheHandleTableFails) {
  TempDir dir;
  {
    fixtures::MessagesFolderWriter writer(dir / "x", SchemaKind::current);
    // Dropping the handle table makes the constructor itself fail with SQLite's own message.
    writer.exec("DROP TABLE handle");
  }
  EXPECT_THROW_MSG(MessagesLibrary library(dir / "x"), SQLiteError, "no such table: handle");
}

TEST_F(MessagesLibraryTest, ATableReplacedByAViewFailsAtOnceWithAReadableError) {
  // A view can hide endless work behind the plain statements the library runs,
  // such as a recursive one standing in for the chat members.
  const struct {
    const char* table;
    const char* replacement;
  } cases[] = {
      {"chat_handle_join",
       "CREATE VIEW chat_handle_join AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
       "SELECT i AS chat_id, i AS handle_id FROM n"},
      {"message", "CREATE VIEW Message AS SELECT * FROM chat"},
      {"handle", "CREATE VIEW handle AS SELECT 1 AS ROWID, 'x' AS id, 'SMS' AS service"},
      {"chat", "CREATE VIEW chat AS SELECT * FROM handle"},
      {"chat_message_join", "CREATE VIEW chat_message_join AS SELECT 1 AS chat_id, 1 AS message_id"},
      {"message_attachment_join", "CREATE VIEW message_attachment_join AS SELECT 1 AS message_id, 1 AS attachment_id"},
      {"attachment", "CREATE VIEW attachment AS SELECT * FROM handle"},
  };
  // Each case drops a table and creates a view of the same name. The error must name the view,
  // either at construction or at the first listing, and no snapshot folder may remain.
  for (const auto& c : cases) {
    TempDir dir;
    {
      fixtures::MessagesFolderWriter writer(dir / "x", SchemaKind::current);
      writer.exec(std::string("DROP TABLE ") + c.table + "; " + c.replacement);
    }
    const auto before = snapshotFolders();
    // SQLite table names ignore case, so the "message" case finds the view under the name it was
    // created with, "Message", and the error quotes that name.
    const std::string name = c.table == std::string("message") ? "Message" : c.table;
    // Both statements sit inside the macro, so a throw from either the constructor or
    // conversations() satisfies the check.
    EXPECT_THROW_MSG(MessagesLibrary library(dir / "x");
                     library.conversations(), SQLiteError,
                     "The Messages database cannot be read: \u201C" + name +
                         "\u201D is a view, not a table. The database is damaged or was not written by Messages.")
        << c.table;
    EXPECT_EQ(snapshotFolders(), before) << c.table;
  }
}

TEST_F(MessagesLibraryTest, AColumnComputedWhenReadFailsAtOnceWithAReadableError) {
  TempDir dir;
  {
    fixtures::MessagesFolderWriter writer(dir / "x", SchemaKind::current);
    // A gigabyte of text made for every row read.
    writer.exec(
        "DROP TABLE handle; CREATE TABLE handle (ROWID INTEGER PRIMARY KEY, id TEXT, "
        "service TEXT AS (length(printf('%.*c', 999999999, 'x'))) VIRTUAL)");
  }
  EXPECT_THROW_MSG(MessagesLibrary library(dir / "x"), SQLiteError,
                   "The Messages database cannot be read: the column \u201Cservice\u201D of \u201Chandle\u201D is "
                   "computed when it is read. The database is damaged or was not written by Messages.");
}

// 2000 messages in one chat are loaded and the owner is looked up. statementWork then reports the
// step budget and the largest step count of any statement run.
TEST_F(MessagesLibraryTest, EveryStatementOnARealisticFolderStaysFarBelowItsBudget) {
  FixtureFolder f;
  f.db.add(HandleRow{.rowID = 1, .id = "+15551230001"});
  f.db.add(ChatRow{.rowID = 1, .identifier = "+15551230001", .handleIDs = {1}});
  f.db.begin();
  for (std::int64_t id = 1; id <= 2000; ++id) {
    f.db.add(MessageRow{.rowID = id,
                        .guid = std::string("G").append(std::to_string(id)),
                        .text = "hello",
                        .handleID = 1,
                        .date = f.date(id),
                        .chatIDs = {1}});
  }
  f.db.commit();
  f.close();
  MessagesLibrary library(f.folder());
  const auto conversations = library.conversations();
  ASSERT_EQ(conversations.size(), 1u);
  EXPECT_EQ(library.load(conversations.front()).messages.size(), 2000u);
  // Called only so that its statement is counted in the work; the result is ignored.
  library.ownerIdentifier(conversations.front());
  const auto work = library.statementWork();
  EXPECT_GE(work.budget, 100'000'000u);
  EXPECT_GT(work.mostSteps, 2000u);
  // Far below: a message row is read with 25 columns, some 70 steps each.
  EXPECT_LT(work.mostSteps, work.budget / 500);
}

// A chat.db that is a directory, or a named pipe, must fail with a filesystem error and leave no
// snapshot folder behind.
TEST_F(MessagesLibraryTest, AChatDbThatIsNotAFileFailsWithAFileErrorWithoutWaiting) {
  TempDir folderCase;
  fs::create_directories(folderCase / "chat.db");
  TempDir pipeCase;
  // Opening a named pipe for reading blocks until a writer opens it. A library that tried to read
  // this pipe would hang instead of failing.
  ASSERT_EQ(::mkfifo((pipeCase / "chat.db").c_str(), 0644), 0);
  for (const TempDir* dir : {&folderCase, &pipeCase}) {
    const auto before = snapshotFolders();
    EXPECT_THROW(MessagesLibrary library(dir->path()), fs::filesystem_error) << dir->path();
    EXPECT_EQ(snapshotFolders(), before);
  }
}

}  // namespace
}  // namespace quorvel
