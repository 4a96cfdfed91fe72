#include "source/SnapshotCopy.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

#include "QuorvelKit/SQLiteError.h"

namespace quorvel::detail {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 3> kDatabaseFiles = {"chat.db", "chat.db-wal", "chat.db-shm"};

constexpr const char* kChangedWhileCopying =
    "The Messages database changed while it was being copied. Wait until nothing writes to the folder (quit "
    "Messages on the Mac, or let the copy or sync finish), then try again.";

bool isDatabaseFile(std::string_view name) {
  for (const auto file : kDatabaseFiles) {
    if (name == file) return true;
  }
  return false;
}

// What stat says about one file; two equal states mean an unchanged file as
// far as the kernel can tell (inotify covers changes within one clock tick).
struct FileState {
  int error = 0;  // errno of stat; ENOENT when the file does not exist
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  bool exists() const { return error == 0; }
  bool operator==(const FileState& other) const {
    return error == other.error && device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

using FolderState = std::array<FileState, kDatabaseFiles.size()>;

FolderState stateOf(const fs::path& folder) {
  FolderState state;
  for (std::size_t i = 0; i < kDatabaseFiles.size(); ++i) {
    struct stat info {};
    if (::stat((folder / kDatabaseFiles[i]).c_str(), &info) != 0) {
      state[i].error = errno;
      continue;
    }
    state[i] = FileState{0, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
  }
  return state;
}

// Watches the database files of a folder for writes, renames and removals.
class FolderWatch {
 public:
  explicit FolderWatch(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    constexpr std::uint32_t kMask =
        IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    if (fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), kMask) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Whether anything happened to a database file or to the folder itself
  // since the last call; reads every queued event.
  bool sawChange() {
    bool changed = false;
    alignas(inotify_event) char buffer[4096];
    while (fd_ >= 0) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      for (ssize_t offset = 0; offset < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if ((event->mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0 ||
            (event->len > 0 && isDatabaseFile(event->name))) {
          changed = true;
        }
      }
    }
    return changed;
  }

 private:
  int fd_;
};

void removeCopies(const fs::path& into) {
  for (const auto file : kDatabaseFiles) ::unlink((into / file).c_str());
}

std::optional<Instant> modificationDate(const FileState& state) {
  if (!state.exists()) return std::nullopt;
  return static_cast<double>(state.modified.tv_sec) + static_cast<double>(state.modified.tv_nsec) / 1e9 -
         kReferenceDateUnixOffset;
}

}  // namespace

CopiedDatabaseTimes copyDatabaseFiles(const fs::path& folder, const fs::path& into, const SnapshotAttempts& attempts,
                                      const FileCopier& copy) {
  FolderWatch watch(folder);
  for (int attempt = 1;; ++attempt) {
    watch.sawChange();  // what happened before this attempt does not matter
    const FolderState before = stateOf(folder);
    bool changed = false;
    for (std::size_t i = 0; i < kDatabaseFiles.size(); ++i) {
      // A missing companion is skipped; a missing chat.db fails in the copy.
      if (i > 0 && before[i].error == ENOENT) continue;
      try {
        copy(folder / kDatabaseFiles[i], into / kDatabaseFiles[i]);
      } catch (const fs::filesystem_error& error) {
        // Gone since it was looked at: SQLite removes the companions when the
        // last connection closes.
        if (error.code() != std::errc::no_such_file_or_directory || !before[i].exists()) throw;
        changed = true;
      }
    }
    const FolderState after = stateOf(folder);
    changed = watch.sawChange() || after != before || changed;
    if (!changed) return {modificationDate(after[0]), modificationDate(after[1])};

    removeCopies(into);
    if (attempt >= attempts.count) throw SQLiteError(kChangedWhileCopying);
    if (attempts.pause) {
      attempts.pause();
    } else {
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  }
}

}  // namespace quorvel::detail
