#include "support/TreeRemoval.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvel::detail {

namespace {

constexpr int kMaxDepth = 32;
// An entry created while the folder is being emptied makes removing the folder
// fail; it is read again this many times before giving up.
constexpr int kPasses = 3;

bool removeTreeAtDepth(int parent, const char* name, int depth) noexcept;

bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// One pass over the folder's entries; true when every entry went.
bool removeEntries(int folder, int depth) noexcept {
  alignas(struct dirent64) char buffer[2048];
  bool all = true;
  for (;;) {
    const ssize_t got = ::getdents64(folder, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0 && all;
    for (ssize_t offset = 0; offset < got;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
      offset += entry->d_reclen;
      if (isDotOrDotDot(entry->d_name)) continue;
      if (!removeTreeAtDepth(folder, entry->d_name, depth + 1)) all = false;
    }
  }
}

bool emptyFolder(int folder, int depth) noexcept {
  for (int pass = 0; pass < kPasses; ++pass) {
    if (::lseek(folder, 0, SEEK_SET) != 0) return false;
    if (removeEntries(folder, depth)) return true;
  }
  return false;
}

bool removeTreeAtDepth(int parent, const char* name, int depth) noexcept {
  if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT) return true;
  // Linux answers EISDIR for a folder; other systems EPERM.
  if (errno != EISDIR && errno != EPERM) return false;
  if (depth >= kMaxDepth) return false;
  const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return errno == ENOENT;
  emptyFolder(folder, depth);
  ::close(folder);
  return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

}  // namespace

bool removeTreeAt(int parent, const char* name) noexcept {
  const int savedErrno = errno;
  const bool removed = removeTreeAtDepth(parent, name, 0);
  errno = savedErrno;
  return removed;
}

bool removeContents(int folder) noexcept {
  const int savedErrno = errno;
  const bool emptied = emptyFolder(folder, 0);
  errno = savedErrno;
  return emptied;
}

}  // namespace quorvel::detail
