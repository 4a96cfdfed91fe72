#include "support/ConfinedFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>

#include "support/RealPath.h"

namespace quorvel::detail {

namespace fs = std::filesystem;

namespace {

ConfinedFile refused(ConfinedFile::Refusal refusal, int error) {
  ConfinedFile file;
  file.refusal = refusal;
  file.error = error;
  return file;
}

// The real path of an open descriptor; empty when the kernel does not say.
std::string realPathOf(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string target(PATH_MAX, '\0');
  for (;;) {
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

}  // namespace

int notRegularFileError(mode_t mode) {
  if (S_ISREG(mode)) return 0;
  return S_ISDIR(mode) ? EISDIR : ENOTSUP;
}

FolderConfinement::FolderConfinement(const fs::path& folder) : bounded_(!folder.empty()) {
  if (!bounded_) return;
  std::unique_ptr<char, decltype(&::free)> real(::realpath(folder.c_str(), nullptr), &::free);
  if (real) realFolder_ = real.get();
}

ConfinedFile FolderConfinement::open(const fs::path& path) const {
  if (bounded_ && realFolder_.empty()) return refused(ConfinedFile::Refusal::outsideFolder, EACCES);
  // Looked at before opening, so that a device or a pipe is not even opened;
  // what counts is the look through the descriptor below.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return refused(ConfinedFile::Refusal::unreadable, errno);
  if (const int error = notRegularFileError(info.st_mode)) return refused(ConfinedFile::Refusal::notRegularFile, error);

  ConfinedFile file;
  file.descriptor = FileDescriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.descriptor) return refused(ConfinedFile::Refusal::unreadable, errno);
  if (::fstat(file.descriptor.get(), &info) != 0) return refused(ConfinedFile::Refusal::unreadable, errno);
  if (const int error = notRegularFileError(info.st_mode)) return refused(ConfinedFile::Refusal::notRegularFile, error);
  if (bounded_) {
    const std::string real = realPathOf(file.descriptor.get());
    if (real.empty()) return refused(ConfinedFile::Refusal::unreadable, errno != 0 ? errno : EACCES);
    // The folder itself is no file; only what lies below it counts.
    if (real == realFolder_ || !isAtOrUnder(real, realFolder_)) {
      return refused(ConfinedFile::Refusal::outsideFolder, EACCES);
    }
  }
  return file;
}

}  // namespace quorvel::detail
