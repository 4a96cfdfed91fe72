#include "support/FileWriting.h"

#include <fcntl.h>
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

// Owns one open file descriptor.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }

  // Closes now; 0 or the errno of close (which can report a failed write-back).
  int close() {
    const int fd = std::exchange(fd_, -1);
    return fd >= 0 && ::close(fd) != 0 ? errno : 0;
  }

 private:
  int fd_;
};

[[noreturn]] void failCopy(const fs::path& from, const fs::path& to, int error) {
  throw fs::filesystem_error("Cannot copy file", from, to, std::error_code(error, std::generic_category()));
}

// Only plain files are copied: a folder, a pipe, a socket or a device is not
// an attachment's file, and reading a pipe or a device could wait forever.
int refusalOf(mode_t mode) {
  if (S_ISREG(mode)) return 0;
  return S_ISDIR(mode) ? EISDIR : ENOTSUP;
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
    const int result = copyInKernel(
        [&] { return ::copy_file_range(in, nullptr, out, nullptr, kKernelChunk, 0); }, expectedSize, copied);
    if (result != kTryNextMethod) return result;
    method = CopyMethod::sendFile;
  }
  if (method == CopyMethod::sendFile) {
    const int result = copyInKernel([&] { return ::sendfile(out, in, nullptr, kKernelChunk); }, expectedSize, copied);
    if (result != kTryNextMethod) return result;
  }
  return copyWithReadAndWrite(in, out);
}

}  // namespace

void writeNewFile(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) fail("Cannot create file", path, errno);
  if (const int error = writeAllAndClose(fd, bytes)) fail("Cannot write file", path, error);
}

void writeAtomically(const fs::path& path, std::string_view bytes) {
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about
  // the insert inside `"." + std::string`.
  std::string name(1, '.');
  name.append(path.filename().string()).append(".XXXXXX");
  std::string temporary = (path.parent_path() / name).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) fail("Cannot create file", path, errno);
  ::fchmod(fd, 0644);
  int error = writeAllAndClose(fd, bytes);
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    fail("Cannot write file", path, error);
  }
}

void copyNewFile(const fs::path& from, const fs::path& to, CopyMethod first) {
  // Looked at before opening, so that a device or a pipe is not even opened;
  // looked at again through the descriptor in case the item was swapped.
  struct stat info {};
  if (::stat(from.c_str(), &info) != 0) failCopy(from, to, errno);
  if (const int refusal = refusalOf(info.st_mode)) failCopy(from, to, refusal);
  FileDescriptor in(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (in.get() < 0) failCopy(from, to, errno);
  if (::fstat(in.get(), &info) != 0) failCopy(from, to, errno);
  if (const int refusal = refusalOf(info.st_mode)) failCopy(from, to, refusal);

  FileDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, S_IRUSR | S_IWUSR));
  if (out.get() < 0) failCopy(from, to, errno);
  int error = copyContents(in.get(), out.get(), static_cast<std::uint64_t>(info.st_size), first);
  // A file system that cannot store permission bits (FAT on a USB stick) still
  // takes the copy: its bytes are what the export is about.
  if (error == 0 && ::fchmod(out.get(), info.st_mode & 0777) != 0 && errno != EPERM && errno != EOPNOTSUPP) {
    error = errno;
  }
  if (const int closeError = out.close(); error == 0) error = closeError;
  if (error != 0) {
    // Only the file made here goes; a half copy must not pass for an original.
    ::unlink(to.c_str());
    failCopy(from, to, error);
  }
}

}  // namespace quorvel::detail
