// What is left when a process ends early: its own snapshot goes on SIGINT,
// SIGTERM and SIGHUP; one left by a killed process goes at the next start; a
// live library's snapshot and anything that only looks like one stay.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "FixtureFolder.h"
#include "QuorvelKit/MessagesLibrary.h"
#include "QuorvelKit/ProcessCleanup.h"
#include "TempDir.h"
#include "source/SnapshotFolder.h"
#include "support/PendingRemoval.h"

namespace quorvel {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// A fixed UUID used to build folder names that look like leftover copies.
constexpr const char* kUUID = "0F8E2C1A-4B3D-4E5F-9A6B-7C8D9E0F1A2B";

// Lists every entry in the temp directory whose name starts with "Quorvel-". Under the fixture's
// TMPDIR, that directory is tmp.
std::set<fs::path> snapshotFolders() {
  std::set<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
    if (entry.path().filename().string().starts_with("Quorvel-")) folders.insert(entry.path());
  }
  return folders;
}

void writeText(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// A child process that opens a library on `folder` and waits for signals.
class LibraryProcess {
 public:
  // Forks a child that runs prepare, opens the library, writes one byte to the pipe and then waits
  // for signals. The parent blocks until that byte arrives or the pipe closes. If the child
  // throws, it exits with status 3 without writing, and the constructor throws.
  LibraryProcess(const fs::path& folder, const std::function<void()>& prepare = {}) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe");
    const auto before = snapshotFolders();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      try {
        if (prepare) prepare();
        MessagesLibrary library(folder);
        (void)!::write(ready[1], "1", 1);
        // pause keeps the child alive, holding its library, until a signal ends it.
        for (;;) ::pause();
      } catch (...) {
        ::_exit(3);
      }
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent has already closed its write end, so read returns 0 when the child exits early
    // instead of blocking.
    const bool opened = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!opened) throw std::runtime_error("the child could not open the library");
    // The snapshot is whichever folder appeared during the open. It stays empty if none appeared.
    for (const auto& folder : snapshotFolders()) {
      if (!before.contains(folder)) snapshot_ = folder;
    }
  }
  ~LibraryProcess() {
    // Kills any child still running, so no process outlives its test.
    if (pid_ > 0) end(SIGKILL);
  }

  const fs::path& snapshot() const { return snapshot_; }

  // Sends the signal and returns the wait status.
  int end(int signalNumber) {
    ::kill(pid_, signalNumber);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // A pid of -1 marks the child as reaped, so the destructor skips it.
    pid_ = -1;
    return status;
  }
  // Sends the signal without waiting for the child, unlike end.
  void signal(int signalNumber) const { ::kill(pid_, signalNumber); }

 private:
  pid_t pid_ = -1;
  fs::path snapshot_;
};

class SnapshotCleanupTest : public ::testing::Test {
 protected:
  // TMPDIR points temp_directory_path, and so every snapshot folder, into this test's own tmp.
  void SetUp() override {
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    // The fixture folder is closed before any library opens it.
    f.db.add(HandleRow{.rowID = 1, .id = "+15551230001"});
    f.close();
  }
  void TearDown() override { ::unsetenv("TMPDIR"); }

  TempDir tmp;
  FixtureFolder f;
};

TEST_F(SnapshotCleanupTest, AKilledProcessSnapshotGoesAtTheNextStartALiveOneStays) {
  LibraryProcess live(f.folder());
  LibraryProcess killed(f.folder());
  ASSERT_TRUE(fs::exists(live.snapshot() / "chat.db"));
  ASSERT_TRUE(fs::exists(killed.snapshot() / "chat.db"));
  // SIGKILL cannot be handled, so the killed child's snapshot is left behind.
  const int status = killed.end(SIGKILL);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(fs::exists(killed.snapshot() / "chat.db"));

  // A contacts read's copy, left by a process killed while it read.
  const fs::path contactsCopy = tmp / (std::string("Quorvel-Contacts-") + kUUID);
  fs::create_directory(contactsCopy);
  writeText(contactsCopy / "AddressBook-v22.abcddb", "copied");

  // Opening a new library sweeps the temp folder. The killed process's snapshot and the contacts
  // copy go, while the live process's snapshot stays.
  MessagesLibrary next(f.folder());
  EXPECT_FALSE(fs::exists(killed.snapshot()));
  EXPECT_FALSE(fs::exists(contactsCopy));
  EXPECT_TRUE(fs::exists(live.snapshot() / "chat.db"));
  // A second library of this same process leaves the first one's alone.
  MessagesLibrary another(f.folder());
  // Three snapshots remain: live's, next's and another's.
  EXPECT_EQ(snapshotFolders().size(), 3u);
}

// Another library's start sweeps while this one makes its folder: the new
// folder is never taken for stale between being made and being locked.
TEST(SnapshotFolderTest, AFolderBeingMadeIsNeverSweptAway) {
  TempDir parent;
  // The sweepers loop until every maker has finished.
  std::atomic<bool> making{true};
  std::vector<std::thread> sweepers;
  for (int i = 0; i < 3; ++i) {
    sweepers.emplace_back([&] {
      while (making) detail::removeStaleSnapshotFolders(parent.path());
    });
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> makers;
  for (int i = 0; i < 3; ++i) {
    makers.emplace_back([&] {
      for (int n = 0; n < 300; ++n) {
        try {
          const detail::SnapshotFolder folder(parent.path());
          // Each folder is removed when it goes out of scope, so the parent must end empty.
          if (!fs::is_directory(folder.path())) ++failures;
        } catch (const fs::filesystem_error&) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& maker : makers) maker.join();
  making = false;
  for (std::thread& sweeper : sweepers) sweeper.join();
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(fs::is_empty(parent.path()));
}

TEST_F(SnapshotCleanupTest, OnlyRealFoldersOfThisUserWithTheExactNameAreSwept) {
  TempDir outside;
  writeText(outside / "keep", "not a snapshot");
  const fs::path temp = tmp.path();
  const std::string name = std::string("Quorvel-") + kUUID;

  struct Lookalike {
    const char* what;
    std::function<fs::path()> make;  // returns the item that must stay
  };
  const Lookalike lookalikes[] = {
      {"a link to a folder",
       [&] {
         fs::create_directory_symlink(outside.path(), temp / name);
         return temp / name;
       }},
      {"a regular file",
       [&] {
         writeText(temp / name, "x");
         return temp / name;
       }},
      {"a lower-case UUID",
       [&] {
         std::string lower = name;
         // Lower-cases only after the eight-character "Quorvel-" prefix, so just the UUID changes
         // case.
         for (std::size_t i = 8; i < lower.size(); ++i) lower[i] = static_cast<char>(std::tolower(lower[i]));
         fs::create_directory(temp / lower);
         return temp / lower;
       }},
      {"a longer name",
       [&] {
         fs::create_directory(temp / (name + ".old"));
         return temp / (name + ".old");
       }},
      {"another label",
       [&] {
         fs::create_directory(temp / (std::string("Quorvel-Notes-") + kUUID));
         return temp / (std::string("Quorvel-Notes-") + kUUID);
       }},
      {"a UUID without hyphens",
       [&] {
         fs::create_directory(temp / "Quorvel-0F8E2C1A4B3D4E5F9A6B7C8D9E0F1A2B0000");
         return temp / "Quorvel-0F8E2C1A4B3D4E5F9A6B7C8D9E0F1A2B0000";
       }},
  };
  // For each lookalike, opening and closing a library runs the sweep. symlink_status checks the
  // link itself, not its target.
  for (const auto& lookalike : lookalikes) {
    const fs::path item = lookalike.make();
    { MessagesLibrary library(f.folder()); }
    EXPECT_TRUE(fs::exists(fs::symlink_status(item))) << lookalike.what;
    EXPECT_EQ(readFile(outside / "keep"), "not a snapshot") << lookalike.what;
    // Removed so the next lookalike can reuse the same name.
    fs::remove(item);
  }

  // chown to another owner needs root, so this case runs only as root.
  if (::geteuid() == 0) {
    // Another user's folder, unlocked and named exactly: not ours to remove.
    fs::create_directory(temp / name);
    ASSERT_EQ(::chown((temp / name).c_str(), 65534, 65534), 0);
    { MessagesLibrary library(f.folder()); }
    EXPECT_TRUE(fs::exists(temp / name)) << "another user's folder";
    fs::remove(temp / name);
  }

  // A stale folder with a link out and a subfolder inside: the link goes, not
  // what it points to.
  fs::create_directories(temp / name / "sub" / "deeper");
  writeText(temp / name / "sub" / "deeper" / "chat.db", "old");
  fs::create_symlink(outside / "keep", temp / name / "link-to-file");
  fs::create_directory_symlink(outside.path(), temp / name / "sub" / "link-to-folder");
  { MessagesLibrary library(f.folder()); }
  // The whole stale folder goes, including its links, while the file they point to stays
  // unchanged.
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp / name)));
  EXPECT_EQ(readFile(outside / "keep"), "not a snapshot");
}

TEST_F(SnapshotCleanupTest, EachHandledSignalRemovesTheSnapshotAndEndsTheProcessByThatSignal) {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    // prepare runs in the child, so the signal handlers are installed only there, before the
    // library opens.
    LibraryProcess process(f.folder(), [] { ProcessCleanup::installSignalHandlers(); });
    ASSERT_TRUE(fs::exists(process.snapshot() / "chat.db")) << signalNumber;
    const int status = process.end(signalNumber);
    ASSERT_TRUE(WIFSIGNALED(status)) << signalNumber;
    EXPECT_EQ(WTERMSIG(status), signalNumber);
    EXPECT_FALSE(fs::exists(process.snapshot())) << signalNumber;
  }
}

TEST_F(SnapshotCleanupTest, AnIgnoredSignalStaysIgnored) {
  // SIGHUP is ignored before the handlers are installed, so installing them must not replace the
  // ignore.
  LibraryProcess process(f.folder(), [] {
    ::signal(SIGHUP, SIG_IGN);
    ProcessCleanup::installSignalHandlers();
  });
  // If SIGHUP were handled, the child would end by SIGHUP here, and the WTERMSIG check below would
  // fail.
  process.signal(SIGHUP);
  // SIGTERM is handled after SIGHUP was delivered (and ignored): the process
  // ends by SIGTERM.
  const int status = process.end(SIGTERM);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_FALSE(fs::exists(process.snapshot()));
}

TEST_F(SnapshotCleanupTest, RemovingUnfinishedFilesTakesOnlyWhatIsArmedAndRegistered) {
  using detail::PendingRemoval;
  TempDir out;
  // Held through a pointer so the library can be released after cleanup has already removed its
  // snapshot.
  auto library = std::make_unique<MessagesLibrary>(f.folder());
  const auto snapshots = snapshotFolders();
  ASSERT_EQ(snapshots.size(), 1u);
  writeText(out / "partial", "half");
  writeText(out / "someone else's", "taken name");
  writeText(out / "finished", "done");
  // Only this entry is both armed and still registered when cleanup runs. notCreatedHere is never
  // armed, and released leaves scope before cleanup.
  PendingRemoval partial(out / "partial", PendingRemoval::Kind::file);
  partial.arm();
  PendingRemoval notCreatedHere(out / "someone else's", PendingRemoval::Kind::file);
  {
    PendingRemoval released(out / "finished", PendingRemoval::Kind::file);
    released.arm();
  }

  // Removes the library's snapshot and the armed, registered file, but nothing else.
  ProcessCleanup::removeUnfinishedFiles();
  EXPECT_FALSE(fs::exists(*snapshots.begin()));
  EXPECT_FALSE(fs::exists(out / "partial"));
  EXPECT_TRUE(fs::exists(out / "someone else's"));
  EXPECT_TRUE(fs::exists(out / "finished"));
  // The library can still be released afterwards.
  library.reset();
  // Releasing the library after its snapshot is gone leaves no snapshot folders behind.
  EXPECT_TRUE(snapshotFolders().empty());
}

}  // namespace
}  // namespace quorvel
