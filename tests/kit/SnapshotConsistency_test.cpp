// Snapshots taken while another connection commits numbered messages in WAL
// mode and checkpoints often: every snapshot that opens holds exactly the
// messages 1..k, never a sequence with a hole and never a broken database.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "FixtureFolder.h"
#include "QuorvelKit/Hashing.h"
#include "QuorvelKit/MessagesLibrary.h"
#include "QuorvelKit/SQLiteError.h"

namespace quorvel {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Commits message n = 1, 2, 3... each in its own transaction, through its own
// SQLite connection on its own thread; every few commits the log is
// checkpointed into chat.db and restarted or truncated. quiet() parks it
// between two transactions until resume().
class Writer {
 public:
  explicit Writer(FixtureFolder& folder) : folder_(folder) {
    folder_.db.exec("PRAGMA synchronous=OFF");
    thread_ = std::thread([this] { run(); });
  }
  ~Writer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  std::int64_t committed() const { return committed_.load(); }

  void quiet() {
    std::unique_lock lock(mutex_);
    quiet_ = true;
    changed_.wait(lock, [&] { return parked_ || stop_; });
  }
  void resume() {
    {
      std::lock_guard lock(mutex_);
      quiet_ = false;
    }
    changed_.notify_all();
  }

 private:
  void run() {
    for (std::int64_t n = 1;; ++n) {
      {
        std::unique_lock lock(mutex_);
        if (quiet_ && !stop_) {
          parked_ = true;
          changed_.notify_all();
          changed_.wait(lock, [&] { return !quiet_ || stop_; });
          parked_ = false;
        }
        if (stop_) return;
      }
      folder_.db.begin();
      folder_.db.add(
          MessageRow{.rowID = n, .text = std::to_string(n), .handleID = 1, .date = folder_.date(n), .chatIDs = {1}});
      folder_.db.commit();
      committed_.store(n);
      if (n % 3 == 0)
        folder_.db.exec(n % 2 == 0 ? "PRAGMA wal_checkpoint(TRUNCATE)" : "PRAGMA wal_checkpoint(RESTART)");
    }
  }

  FixtureFolder& folder_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool quiet_ = false;
  bool parked_ = false;
  bool stop_ = false;
  std::atomic<std::int64_t> committed_{0};
  std::thread thread_;
};

// The numbers of the snapshot's messages, in the order they load.
std::vector<std::int64_t> numbersIn(const MessagesLibrary& library) {
  std::vector<std::int64_t> numbers;
  for (const auto& conversation : library.conversations()) {
    for (const auto& message : library.messages(conversation))
      numbers.push_back(std::stoll(message.text.value_or("0")));
  }
  return numbers;
}

// Empty when the numbers are exactly 1..k; otherwise where the sequence breaks.
std::string breakIn(const std::vector<std::int64_t>& numbers) {
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (numbers[i] != static_cast<std::int64_t>(i) + 1) {
      return "message " + std::to_string(numbers[i]) + " where " + std::to_string(i + 1) + " belongs, of " +
             std::to_string(numbers.size());
    }
  }
  return {};
}

class SnapshotConsistencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    f.db.add(HandleRow{.rowID = 1, .id = "+15551230001"});
    f.db.add(ChatRow{.rowID = 1, .identifier = "+15551230001", .handleIDs = {1}});
  }
  void TearDown() override { ::unsetenv("TMPDIR"); }

  bool snapshotFoldersLeft() const { return !fs::is_empty(tmp.path()); }

  TempDir tmp;
  FixtureFolder f{SchemaKind::current, /*wal=*/true};
};

TEST_F(SnapshotConsistencyTest, EverySnapshotHoldsAGapFreePrefixOfTheCommittedMessages) {
  Writer writer(f);
  int retried = 0;
  int taken = 0;
  // Enough snapshots for several to have met a commit or checkpoint mid-copy.
  for (; taken < 300 && !(taken >= 20 && retried >= 3); ++taken) {
    const std::int64_t before = writer.committed();
    int pauses = 0;
    // Between attempts the writer is parked, so the next attempt finds the
    // folder still.
    std::unique_ptr<MessagesLibrary> library;
    try {
      library = std::make_unique<MessagesLibrary>(f.folder(), SnapshotAttempts{5, [&] {
                                                                                 ++pauses;
                                                                                 writer.quiet();
                                                                               }});
    } catch (const std::exception& error) {
      writer.resume();
      FAIL() << "snapshot " << taken << ": " << error.what();
    }
    const std::int64_t after = writer.committed();
    writer.resume();
    const auto numbers = numbersIn(*library);
    const auto k = static_cast<std::int64_t>(numbers.size());
    ASSERT_EQ(breakIn(numbers), "") << "snapshot " << taken;
    EXPECT_GE(k, before) << "snapshot " << taken;
    // The writer counts a message once its commit has returned.
    EXPECT_LE(k, after + 1) << "snapshot " << taken;
    if (pauses > 0) {
      ++retried;
      // Taken again while the writer was parked: everything committed is in.
      EXPECT_EQ(k, after) << "snapshot " << taken;
    }
  }
  RecordProperty("snapshotsTaken", taken);
  RecordProperty("snapshotsRetried", retried);
  EXPECT_GT(retried, 0) << "no snapshot in " << taken << " met a write; the test did not exercise the check";
}

TEST_F(SnapshotConsistencyTest, AWriterThatNeverStopsGivesPrefixesOrTheReadableErrorAndLeavesNoSnapshot) {
  Writer writer(f);
  int failed = 0;
  for (int taken = 0; taken < 30; ++taken) {
    try {
      MessagesLibrary library(f.folder(), SnapshotAttempts{5, [] { std::this_thread::yield(); }});
      const auto numbers = numbersIn(library);
      ASSERT_EQ(breakIn(numbers), "") << "snapshot " << taken;
    } catch (const SQLiteError& error) {
      ASSERT_EQ(std::string(error.what()),
                "The Messages database changed while it was being copied. Wait until nothing writes to the folder "
                "(quit Messages on the Mac, or let the copy or sync finish), then try again.");
      ++failed;
    }
    ASSERT_FALSE(snapshotFoldersLeft());
  }
  RecordProperty("failedSnapshots", failed);
}

TEST_F(SnapshotConsistencyTest, TheCopiedDatabaseAndLogAreReadAsTheyAreAndOnlyThisUserCanRead) {
  f.db.add(MessageRow{.rowID = 1, .text = "1", .handleID = 1, .date = f.date(1), .chatIDs = {1}});
  ASSERT_GT(fs::file_size(f.folder() / "chat.db-wal"), 0u);
  MessagesLibrary library(f.folder());
  EXPECT_EQ(numbersIn(library).size(), 1u);
  ASSERT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
  const fs::path snapshot = fs::directory_iterator(tmp.path())->path();
  // Reading the copy changed neither the database nor its log: the log is not
  // checkpointed into the copy, nothing is rolled back. (The shared-memory
  // index is rebuilt by SQLite from the log; it holds no data.)
  for (const char* name : {"chat.db", "chat.db-wal"}) {
    EXPECT_EQ(Hashing::sha256Hex(snapshot / name), Hashing::sha256Hex(f.folder() / name)) << name;
  }
  struct stat info {};
  ASSERT_EQ(::stat(snapshot.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace quorvel
