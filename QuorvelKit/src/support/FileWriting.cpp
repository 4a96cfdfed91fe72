#include "support/FileWriting.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "support/ConfinedFile.h"
#include "support/FileDescriptor.h"
#include "support/PendingRemoval.h"

namespace quorvel::detail {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// Writes everything and closes; returns 0 or the errno of the first failure.
int writeAllAndClose(int fd, std::string_view bytes) {
  int error = 0;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

[[noreturn]] void failCopy(const fs::path& from, const fs::path& to, int error) {
  throw fs::filesystem_error("Cannot copy file", from, to, std::error_code(error, std::generic_category()));
}

// The answers with which the kernel says a copy method cannot serve these two
// files (different file systems, an old kernel, a file system without it).
bool methodUnavailable(int error) {
  return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL;
}

// The result of one method: 0 when the end of the source was reached, an errno
// on failure, or kTryNextMethod. Every method works from the descriptors'
// current offsets, so the next one goes on where the previous one stopped.
constexpr int kTryNextMethod = -1;
constexpr std::size_t kKernelChunk = std::size_t{1} << 30;
constexpr std::size_t kBufferSize = std::size_t{1} << 20;

// copy_file_range and sendfile; `transfer` moves up to a chunk and returns
// what the kernel call returns. Some file systems report the end early: 0
// bytes before the size says, or at once for files whose size reads 0 (those
// of /proc); the next method then checks.
template <typename Transfer>
int copyInKernel(Transfer transfer, std::uint64_t expectedSize, std::uint64_t& copied) {
  for (;;) {
    const ssize_t moved = transfer();
    if (moved > 0) {
      copied += static_cast<std::uint64_t>(moved);
    } else if (moved == 0) {
      return copied > 0 && copied >= expectedSize ? 0 : kTryNextMethod;
    } else if (errno != EINTR) {
      return methodUnavailable(errno) ? kTryNextMethod : errno;
    }
  }
}

int copyWithReadAndWrite(int in, int out) {
  std::vector<char> buffer(kBufferSize);
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += put;
    }
  }
}

// Copies everything from the current offset of `in` to its end; 0 or an errno.
int copyContents(int in, int out, std::uint64_t expectedSize, CopyMethod method) {
  std::uint64_t copied = 0;
  if (method == CopyMethod::copyFileRange) {
    const int result = copyInKernel([&] { return ::copy_file_range(in, nullptr, out, nullptr, kKernelChunk, 0); },
                                    expectedSize, copied);
    if (result != kTryNextMethod) return result;
    method = CopyMethod::sendFile;
  }
  if (method == CopyMethod::sendFile) {
    const int result = copyInKernel([&] { return ::sendfile(out, in, nullptr, kKernelChunk); }, expectedSize, copied);
    if (result != kTryNextMethod) return result;
  }
  return copyWithReadAndWrite(in, out);
}

// Moves the finished temporary file onto `path`, replacing what is there; 0
// or an errno.
int renameOnto(const std::string& temporary, const fs::path& path) {
  return ::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
}

// Moves the finished temporary file to `path` only while nothing is there, in
// one step, so that an item made meanwhile is not replaced either; 0 or an
// errno (EEXIST when something is there). File systems without the kernel's
// no-replace rename get a hard link and the removal of the temporary name.
int renameBeside(const std::string& temporary, const fs::path& path) {
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(temporary.c_str(), path.c_str()) != 0) return errno;
  ::unlink(temporary.c_str());
  return 0;
}

}  // namespace

void writeAtomically(const fs::path& path, std::string_view bytes, ExistingItem existing) {
  // The temporary name is the target's with a dot before and a random part
  // after; a long name is cut for it so that it stays within the 255-byte
  // limit. Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict)
  // about the insert inside `"." + std::string`.
  constexpr std::size_t kMaxTemporaryStem = 200;
  std::string name(1, '.');
  name.append(path.filename().string().substr(0, kMaxTemporaryStem)).append(".XXXXXX");
  std::string temporary = (path.parent_path() / name).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) fail("Cannot create file", path, errno);
  PendingRemoval unfinished(temporary, PendingRemoval::Kind::file);
  unfinished.arm();
  ::fchmod(fd, 0644);
  int error = writeAllAndClose(fd, bytes);
  if (error == 0)
    error = existing == ExistingItem::replace ? renameOnto(temporary, path) : renameBeside(temporary, path);
  if (error != 0) {
    ::unlink(temporary.c_str());
    fail("Cannot write file", path, error);
  }
}

void copyNewFile(const fs::path& from, const fs::path& to, CopyMethod first) {
  const ConfinedFile in = FolderConfinement({}).open(from);
  if (in.refusal != ConfinedFile::Refusal::none) failCopy(from, to, in.error);
  copyNewFile(in.descriptor.get(), from, to, first);
}

void copyNewFile(int from, const fs::path& fromName, const fs::path& to, CopyMethod first) {
  struct stat info {};
  if (::fstat(from, &info) != 0) failCopy(fromName, to, errno);
  if (const int refusal = notRegularFileError(info.st_mode)) failCopy(fromName, to, refusal);

  // Registered before the create, counted as ours only once it succeeded.
  PendingRemoval unfinished(to, PendingRemoval::Kind::file);
  FileDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, S_IRUSR | S_IWUSR));
  if (out.get() < 0) failCopy(fromName, to, errno);
  unfinished.arm();
  int error = copyContents(from, out.get(), static_cast<std::uint64_t>(info.st_size), first);
  // A file system that cannot store permission bits (FAT on a USB stick) still
  // takes the copy: its bytes are what the export is about.
  if (error == 0 && ::fchmod(out.get(), info.st_mode & 0777) != 0 && errno != EPERM && errno != EOPNOTSUPP) {
    error = errno;
  }
  if (const int closeError = out.close(); error == 0) error = closeError;
  if (error != 0) {
    // Only the file made here goes; a half copy must not pass for an original.
    ::unlink(to.c_str());
    failCopy(fromName, to, error);
  }
}

}  // namespace quorvel::detail
