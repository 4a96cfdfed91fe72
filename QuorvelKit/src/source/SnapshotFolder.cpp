#include "source/SnapshotFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "support/SystemFacts.h"
#include "support/TreeRemoval.h"

namespace quorvel::detail {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "Quorvel-";
constexpr std::string_view kContactsLabel = "Contacts-";

// Added to the name of a folder while it is made.
constexpr const char* kMakingSuffix = ".new";

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

bool isUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Owns one descriptor (closed on every path out).
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

void removeIfStale(int parent, const char* name, uid_t user) {
  const Descriptor folder{::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
  if (folder.fd < 0) return;
  struct stat opened {};
  if (::fstat(folder.fd, &opened) != 0 || opened.st_uid != user) return;
  if (::flock(folder.fd, LOCK_EX | LOCK_NB) != 0) return;
  // The name must still lead to the folder that was locked.
  struct stat named {};
  if (::fstatat(parent, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev ||
      named.st_ino != opened.st_ino) {
    return;
  }
  if (removeContents(folder.fd)) ::unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

bool isSnapshotFolderName(std::string_view name) {
  if (!name.starts_with(kPrefix)) return false;
  std::string_view uuid = name.substr(kPrefix.size());
  if (uuid.starts_with(kContactsLabel)) uuid.remove_prefix(kContactsLabel.size());
  if (uuid.size() != 36) return false;
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? uuid[i] != '-' : !isUpperHex(uuid[i])) return false;
  }
  return true;
}

void removeStaleSnapshotFolders(const fs::path& parent) noexcept {
  const Descriptor folder{::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd < 0) return;
  // Names are collected first: removing while reading the same listing could
  // skip entries.
  std::vector<std::string> candidates;
  try {
    const int listing = ::dup(folder.fd);
    if (listing < 0) return;
    DIR* entries = ::fdopendir(listing);
    if (entries == nullptr) {
      ::close(listing);
      return;
    }
    while (const dirent* entry = ::readdir(entries)) {
      if (isSnapshotFolderName(entry->d_name)) candidates.emplace_back(entry->d_name);
    }
    ::closedir(entries);
  } catch (...) {
    return;  // out of memory: nothing removed
  }
  const uid_t user = ::geteuid();
  for (const auto& name : candidates) removeIfStale(folder.fd, name.c_str(), user);
}

SnapshotFolder::SnapshotFolder(const fs::path& parent, SnapshotContents contents) {
  fs::create_directories(parent);
  std::string prefix(kPrefix);
  if (contents == SnapshotContents::contacts) prefix += kContactsLabel;
  const std::string name = prefix + randomUUID();
  // Made under a name no sweep takes for a snapshot folder's and locked
  // there: under its own name, another process's sweep could take it for
  // stale in the moment between mkdir and flock and remove it.
  const fs::path making = parent / (name + kMakingSuffix);
  removal_.emplace(making, PendingRemoval::Kind::folder);
  if (::mkdir(making.c_str(), 0700) != 0) fail("Cannot create folder", making, errno);
  removal_->arm();
  lock_ = ::open(making.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int error = lock_ < 0 ? errno : 0;
  while (error == 0 && ::flock(lock_, LOCK_SH) != 0) {
    if (errno != EINTR) error = errno;
  }
  path_ = parent / name;
  if (error == 0 && ::renameat2(AT_FDCWD, making.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) != 0)
    error = errno;
  if (error != 0) {
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
    ::rmdir(making.c_str());
    fail("Cannot create folder", making, error);
  }
  removal_.emplace(path_, PendingRemoval::Kind::folder);
  removal_->arm();
}

SnapshotFolder::~SnapshotFolder() {
  if (lock_ >= 0) {
    removeTreeAt(AT_FDCWD, path_.c_str());
    ::close(lock_);
  }
}

}  // namespace quorvel::detail
