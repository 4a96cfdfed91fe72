// Copying chat.db with its companions from one moment: a change made while
// the files are copied is noticed, the copy is taken again, and a folder that
// never holds still fails with the readable text.
#include "source/SnapshotCopy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "ExpectThrow.h"
#include "QuorvelKit/SQLiteError.h"
#include "TempDir.h"
#include "support/FileWriting.h"

namespace quorvel {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Truncates, then writes, so the file holds exactly `bytes` afterwards; it is used to create a
// file or replace its whole content.
void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Grows the file without touching its earlier bytes, the way a commit grows the log.
void appendBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << bytes;
}

// Sorted because directory_iterator gives no fixed order, so two folders with the same files
// compare equal.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A live folder, a snapshot folder, and a copier that lets a "writer" act
// after one named file was copied, on the first `changingAttempts` attempts.
struct CopyScene {
  TempDir live;
  TempDir snapshot;
  int pauses = 0;
  int attempt = 0;

  // The live folder starts as an 8192-byte database, a 4096-byte log and a 32768-byte index;
  // without companions it holds chat.db alone.
  CopyScene(bool withCompanions = true) {
    writeBytes(live / "chat.db", std::string(8192, 'd'));
    if (withCompanions) {
      writeBytes(live / "chat.db-wal", std::string(4096, 'w'));
      writeBytes(live / "chat.db-shm", std::string(32768, 's'));
    }
  }

  // `attempt` goes up each time chat.db is copied, so it counts copy rounds. `change` runs right
  // after `after` is copied, but only while attempt <= changingAttempts. With changingAttempts 1
  // and count 5, round 1 changes the folder, the pause callback runs once, and round 2 finds it
  // still.
  std::optional<Instant> copy(const std::string& after, const std::function<void(const fs::path&)>& change,
                              int changingAttempts, int count = 5) {
    const detail::FileCopier copier = [&](const fs::path& from, const fs::path& to) {
      if (from.filename() == "chat.db") ++attempt;
      detail::copyNewFile(from, to);
      // The file is copied before the change, so the copy of `after` holds the old bytes.
      if (from.filename() == after && attempt <= changingAttempts) change(live.path());
    };
    return detail::copyDatabaseFiles(live.path(), snapshot.path(), SnapshotAttempts{count, [&] { ++pauses; }}, copier)
        .database;
  }
};

struct ChangeCase {
  const char* name;
  const char* after;  // the file whose copy the change follows
  std::function<void(const fs::path&)> change;
  // The every-copy-fails test skips these cases, since their change has nothing left to do a
  // second time.
  bool changesEveryTime = true;  // false: a second run finds nothing left to change
};

const ChangeCase kChanges[] = {
    {"a commit appends to the log", "chat.db", [](const fs::path& f) { appendBytes(f / "chat.db-wal", "frame"); }},
    {"a checkpoint rewrites the database in place, same size", "chat.db-wal",
     [](const fs::path& f) {
       // Opening in|out does not truncate, so chat.db keeps its 8192 bytes and only its content at
       // offset 100 differs.
       std::fstream out(f / "chat.db", std::ios::binary | std::ios::in | std::ios::out);
       out.seekp(100);
       out << "page";
     }},
    {"the log is reset to empty", "chat.db", [](const fs::path& f) { fs::resize_file(f / "chat.db-wal", 0); }, false},
    {"the database is replaced by another file", "chat.db-shm",
     [](const fs::path& f) {
       // The new file has the same size and bytes as the one it replaces, so only the replacement
       // itself tells it apart.
       writeBytes(f / "other", std::string(8192, 'd'));
       fs::rename(f / "other", f / "chat.db");
     }},
    {"the last connection closes and removes the companions", "chat.db",
     [](const fs::path& f) {
       fs::remove(f / "chat.db-wal");
       fs::remove(f / "chat.db-shm");
     },
     false},
    {"only the shared-memory index is written", "chat.db-shm",
     [](const fs::path& f) {
       // Overwrites the first bytes in place, so the index keeps its 32768 bytes.
       std::fstream out(f / "chat.db-shm", std::ios::binary | std::ios::in | std::ios::out);
       out << "index";
     }},
};

// Each change happens on round 1 only, so one pause and two rounds are expected, and the snapshot
// must equal the folder as it is after the change.
TEST(SnapshotCopy, AChangeDuringTheCopyIsTakenAgainAndTheCopyMatchesTheFolderAfterIt) {
  for (const auto& change : kChanges) {
    CopyScene scene;
    ASSERT_NO_THROW(scene.copy(change.after, change.change, 1)) << change.name;
    EXPECT_EQ(scene.pauses, 1) << change.name;
    EXPECT_EQ(scene.attempt, 2) << change.name;
    EXPECT_EQ(namesIn(scene.snapshot.path()), namesIn(scene.live.path())) << change.name;
    for (const auto& name : namesIn(scene.live.path())) {
      EXPECT_EQ(readFile(scene.snapshot / name), readFile(scene.live / name)) << change.name << ": " << name;
    }
  }
}

// 1000 is past the 5 allowed attempts, so every round sees a change: 5 rounds with 4 pauses
// between them, and the snapshot folder is left empty.
TEST(SnapshotCopy, AFolderThatChangesDuringEveryCopyFailsWithTheReadableTextAndLeavesNoCopy) {
  for (const auto& change : kChanges) {
    if (!change.changesEveryTime) continue;
    CopyScene scene;
    EXPECT_THROW_MSG(scene.copy(change.after, change.change, 1000), SQLiteError,
                     "The Messages database changed while it was being copied. Wait until nothing writes to the "
                     "folder (quit Messages on the Mac, or let the copy or sync finish), then try again.")
        << change.name;
    EXPECT_EQ(scene.attempt, 5) << change.name;
    EXPECT_EQ(scene.pauses, 4) << change.name;
    EXPECT_TRUE(namesIn(scene.snapshot.path()).empty()) << change.name;
  }
}

// changingAttempts 0 means the change never runs. The files were just written, so the returned
// instant must be within 60 s of now, counted from the reference date.
TEST(SnapshotCopy, AQuietFolderIsCopiedOnceAndAnAppearingLogCountsAsAChange) {
  CopyScene quiet;
  const auto modified = quiet.copy(
      "chat.db", [](const fs::path&) {}, 0);
  EXPECT_EQ(quiet.attempt, 1);
  EXPECT_EQ(quiet.pauses, 0);
  EXPECT_EQ(namesIn(quiet.snapshot.path()), (std::vector<std::string>{"chat.db", "chat.db-shm", "chat.db-wal"}));
  ASSERT_TRUE(modified);
  EXPECT_NEAR(*modified, static_cast<double>(::time(nullptr)) - kReferenceDateUnixOffset, 60);

  // A database without companions that gains a log while it is copied.
  CopyScene opening(/*withCompanions=*/false);
  // The log appears after round 1 copied chat.db; round 2 copies both files, and no index is made.
  opening.copy(
      "chat.db", [](const fs::path& f) { writeBytes(f / "chat.db-wal", "new log"); }, 1);
  EXPECT_EQ(opening.attempt, 2);
  EXPECT_EQ(namesIn(opening.snapshot.path()), (std::vector<std::string>{"chat.db", "chat.db-wal"}));
}

// Only chat.db and its two companions are watched, so one round with no pause is expected.
TEST(SnapshotCopy, OtherFilesOfTheFolderDoNotCount) {
  CopyScene scene;
  scene.copy(
      "chat.db", [](const fs::path& f) { appendBytes(f / "chat.db-journal-notes", "x"); }, 1);
  EXPECT_EQ(scene.attempt, 1);
  EXPECT_EQ(scene.pauses, 0);
}

}  // namespace
}  // namespace quorvel
