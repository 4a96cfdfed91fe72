// quorvel-cli stopped by SIGINT, SIGTERM or SIGHUP in the middle of copying an
// attachment or of reading a Contacts database: the half copy, the database
// snapshot and the contacts copy are removed and the process ends by that
// signal.
//
// The tool runs under ptrace and is held at the first system call that moves
// bytes once the copy in question holds a file, so the signal arrives exactly
// while the copy is there, whatever the machine's speed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <functional>
#include <optional>

#include "AddressBookWriter.h"
#include "FixtureFolder.h"
#include "QuorvelKit/MessagesLibrary.h"

namespace quorvel {
namespace {

using namespace testing;
namespace fs = std::filesystem;

constexpr int kCannotTrace = 99;

bool holdsAnyFile(const fs::path& folder) {
  std::error_code error;
  return fs::exists(folder, error) && !fs::is_empty(folder, error);
}

bool movesBytes(std::uint64_t call) {
  return call == SYS_copy_file_range || call == SYS_sendfile || call == SYS_read || call == SYS_write;
}

struct Interrupted {
  bool traced = true;
  bool caughtInCopy = false;
  int status = 0;
};

// A folder in `parent` whose name starts with `prefix` and that holds a file.
bool anyFilledFolder(const fs::path& parent, const std::string& prefix) {
  std::error_code error;
  for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with(prefix) && holdsAnyFile(it->path())) return true;
  }
  return false;
}

// Runs the tool under ptrace and sends `signalNumber` when it is about to move
// bytes once `caught()` holds; `whileHeld` runs just before the signal.
Interrupted runAndInterrupt(const std::vector<std::string>& arguments, const fs::path& temporary,
                            const std::function<bool()>& caught, int signalNumber,
                            const std::function<void()>& whileHeld = {}) {
  Interrupted result;
  const pid_t child = ::fork();
  if (child == 0) {
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, STDOUT_FILENO);
    ::dup2(devNull, STDERR_FILENO);
    ::setenv("TMPDIR", temporary.c_str(), 1);
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(kCannotTrace);
    std::vector<char*> argv{const_cast<char*>(QUORVEL_CLI_PATH)};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(QUORVEL_CLI_PATH, argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);  // stopped at exec
  if (!WIFSTOPPED(status)) {
    result.traced = !(WIFEXITED(status) && WEXITSTATUS(status) == kCannotTrace);
    result.status = status;
    return result;
  }
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int forward = 0;
  for (;;) {
    ::ptrace(PTRACE_SYSCALL, child, nullptr, forward);
    forward = 0;
    if (::waitpid(child, &status, 0) < 0 || !WIFSTOPPED(status)) {
      result.status = status;
      return result;  // ended before it was caught
    }
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      forward = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info info{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0) continue;
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY && movesBytes(info.entry.nr) && caught()) break;
  }
  result.caughtInCopy = true;
  if (whileHeld) whileHeld();
  ::kill(child, signalNumber);
  ::ptrace(PTRACE_DETACH, child, nullptr, 0);
  ::waitpid(child, &status, 0);
  result.status = status;
  return result;
}

TEST(CliSignals, AnInterruptedExportRemovesTheHalfCopyAndTheSnapshot) {
  FixtureFolder f;
  f.db.add(HandleRow{.rowID = 1, .id = "+15551230001"});
  f.db.add(ChatRow{.rowID = 1, .identifier = "+15551230001", .handleIDs = {1}});
  f.db.add(MessageRow{.rowID = 1, .text = "see the file", .handleID = 1, .date = f.date(0), .chatIDs = {1}});
  f.db.add(AttachmentRow{.rowID = 5,
                         .filename = "~/Library/Messages/Attachments/ab/notes.bin",
                         .transferName = "notes.bin",
                         .mimeType = "application/octet-stream",
                         .totalBytes = 4 << 20,
                         .messageIDs = {1}});
  f.attachmentFile("ab/notes.bin", std::string(4 << 20, 'n'));
  f.close();

  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir temporary;
    TempDir into;
    const fs::path exportFolder = into / "Export";
    const auto run = runAndInterrupt(
        {"export", "--folder", f.folder().string(), "--conversation", "+15551230001", "--into", into.path().string(),
         "--name", "Export"},
        temporary.path(), [&] { return holdsAnyFile(exportFolder / "attachments"); }, signalNumber);
    if (!run.traced) GTEST_SKIP() << "ptrace is not permitted here";
    ASSERT_TRUE(run.caughtInCopy) << signalNumber << ": the tool ended before copying, status " << run.status;
    ASSERT_TRUE(WIFSIGNALED(run.status)) << signalNumber << ": status " << run.status;
    EXPECT_EQ(WTERMSIG(run.status), signalNumber);
    EXPECT_FALSE(holdsAnyFile(exportFolder / "attachments")) << signalNumber;
    EXPECT_TRUE(fs::is_empty(temporary.path())) << signalNumber << ": a snapshot folder is left";
  }
}

TEST(CliSignals, AnInterruptedContactsReadRemovesTheContactsCopy) {
  FixtureFolder f;
  f.db.add(HandleRow{.rowID = 1, .id = "+15551230001"});
  f.db.add(ChatRow{.rowID = 1, .identifier = "+15551230001", .handleIDs = {1}});
  f.db.add(MessageRow{.rowID = 1, .text = "hello", .handleID = 1, .date = f.date(0), .chatIDs = {1}});
  f.close();
  TempDir books;
  const fs::path book = books / "AddressBook-v22.abcddb";
  fixtures::AddressBookWriter(book).add({"Ann", std::nullopt, "Lee", std::nullopt, {"+1 555 123 0001"}, {}});

  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir temporary;
    TempDir into;
    // Another run starting meanwhile sweeps stale copies; this one is in use.
    bool keptWhileInUse = false;
    const auto startAnotherRun = [&] {
      ::setenv("TMPDIR", temporary.path().c_str(), 1);
      { MessagesLibrary another(f.folder()); }
      ::unsetenv("TMPDIR");
      keptWhileInUse = anyFilledFolder(temporary.path(), "Quorvel-Contacts-");
    };
    const auto run = runAndInterrupt(
        {"export", "--folder", f.folder().string(), "--conversation", "+15551230001", "--into", into.path().string(),
         "--contacts", book.string()},
        temporary.path(), [&] { return anyFilledFolder(temporary.path(), "Quorvel-Contacts-"); }, signalNumber,
        startAnotherRun);
    if (!run.traced) GTEST_SKIP() << "ptrace is not permitted here";
    ASSERT_TRUE(run.caughtInCopy) << signalNumber << ": the tool ended before reading contacts, status " << run.status;
    ASSERT_TRUE(WIFSIGNALED(run.status)) << signalNumber << ": status " << run.status;
    EXPECT_EQ(WTERMSIG(run.status), signalNumber);
    EXPECT_TRUE(keptWhileInUse) << signalNumber << ": another run's sweep took the copy in use";
    EXPECT_TRUE(fs::is_empty(temporary.path())) << signalNumber << ": the contacts copy is left";
  }
}

}  // namespace
}  // namespace quorvel
