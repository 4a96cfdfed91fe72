#include "support/FileWriting.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <random>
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

// The piece writeAtomically writes between two calls of its betweenChunks.
constexpr std::size_t kWriteChunk = 1 << 20;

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

int copyWithReadAndWrite(int in, int out, const ChunkHandler& written = {}) {
  std::vector<char> buffer(kBufferSize);
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    const std::string_view piece(buffer.data(), static_cast<std::size_t>(got));
    if (const int error = writeAll(out, piece)) return error;
    if (written) written(piece);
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

// Makes the file `name` in `folder` through a new temporary file beside it,
// which `fill` fills (0 or an errno) and which is then closed and moved into
// place; 0 or the errno of the first failure, after which nothing of the
// temporary file is left. What `fill` throws leaves this call once the
// temporary file is gone.
int writeThroughTemporary(const OpenFolder& folder, const std::string& name, ExistingItem existing,
                          const std::function<int(int fd)>& fill) {
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string temporary = temporaryName(name);
    // Registered before the create, counted as ours only once it succeeded.
    PendingRemoval unfinished(folder.path / temporary, PendingRemoval::Kind::file);
    FileDescriptor file(::openat(folder.descriptor.get(), temporary.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!file) {
      if (errno == EEXIST) continue;
      return errno;
    }
    unfinished.arm();
    int error = 0;
    try {
      error = fill(file.get());
    } catch (...) {
      ::unlinkat(folder.descriptor.get(), temporary.c_str(), 0);
      throw;
    }
    if (const int closeError = file.close(); error == 0) error = closeError;
    if (error == 0) error = moveIntoPlace(folder.descriptor.get(), temporary, folder.descriptor.get(), name, existing);
    if (error != 0) ::unlinkat(folder.descriptor.get(), temporary.c_str(), 0);
    return error;
  }
  return EEXIST;
}

// The folder that holds `path`, opened, and the name `path` has in it.
std::pair<OpenFolder, std::string> parentAndName(const fs::path& path) {
  return {openFolder(path.parent_path()), path.filename().string()};
}

// The source of a copy, opened for reading as copyNewFile promises.
ConfinedFile openCopySource(const fs::path& from, const fs::path& to) {
  ConfinedFile in = FolderConfinement({}).open(from);
  if (in.refusal != ConfinedFile::Refusal::none) failCopy(from, to, in.error);
  return in;
}

// Copies the open regular file `from` into the new file `name` in `folder`
// through a temporary file; `contents` moves the bytes (0 or an errno) given
// both descriptors and the size the source had when looked at.
void copyOpenFile(int from, const fs::path& fromName, const OpenFolder& folder, const std::string& name,
                  const std::function<int(int in, int out, std::uint64_t size)>& contents) {
  struct stat info {};
  if (::fstat(from, &info) != 0) failCopy(fromName, folder.path / name, errno);
  if (const int refusal = notRegularFileError(info.st_mode)) failCopy(fromName, folder.path / name, refusal);
  const int error = writeThroughTemporary(folder, name, ExistingItem::keep, [&](int out) {
    int failure = contents(from, out, static_cast<std::uint64_t>(info.st_size));
    // A file system that cannot store permission bits (FAT on a USB stick)
    // still takes the copy: its bytes are what the export is about.
    if (failure == 0 && ::fchmod(out, info.st_mode & 0777) != 0 && errno != EPERM && errno != EOPNOTSUPP) {
      failure = errno;
    }
    return failure;
  });
  // A half copy never passes for an original: it was a temporary file.
  if (error != 0) failCopy(fromName, folder.path / name, error);
}

}  // namespace

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about
// the insert inside `"." + std::string`.
std::string temporaryName(const std::string& name) {
  constexpr std::size_t kMaxTemporaryStem = 200;
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string temporary(1, '.');
  temporary.append(name.substr(0, kMaxTemporaryStem)).append(1, '.');
  for (int i = 0; i < 6; ++i) temporary += kLetters[pick(random)];
  return temporary;
}

// File systems without the kernel's no-replace rename get a hard link and
// the removal of the temporary name.
int moveIntoPlace(int fromFolder, const std::string& temporary, int toFolder, const std::string& name,
                  ExistingItem existing) {
  if (existing == ExistingItem::replace) {
    return ::renameat(fromFolder, temporary.c_str(), toFolder, name.c_str()) == 0 ? 0 : errno;
  }
  if (::renameat2(fromFolder, temporary.c_str(), toFolder, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::linkat(fromFolder, temporary.c_str(), toFolder, name.c_str(), 0) != 0) return errno;
  ::unlinkat(fromFolder, temporary.c_str(), 0);
  return 0;
}

OpenFolder openFolder(const fs::path& path) {
  FileDescriptor folder(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) fail("Cannot open folder", path, errno);
  return OpenFolder{std::move(folder), path};
}

OpenFolder makeFolder(const OpenFolder& parent, const std::string& name) {
  const fs::path path = parent.path / name;
  if (::mkdirat(parent.descriptor.get(), name.c_str(), 0777) != 0) fail("Cannot create folder", path, errno);
  FileDescriptor folder(
      ::openat(parent.descriptor.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) fail("Cannot open folder", path, errno);
  return OpenFolder{std::move(folder), path};
}

FileDescriptor openFile(const OpenFolder& folder, const std::string& name) {
  FileDescriptor file(
      ::openat(folder.descriptor.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file) fail("Cannot open file", folder.path / name, errno);
  return file;
}

void writeAtomically(const OpenFolder& folder, const std::string& name, std::string_view bytes, ExistingItem existing,
                     const std::function<void()>& betweenChunks) {
  const int error = writeThroughTemporary(folder, name, existing, [bytes, &betweenChunks](int fd) mutable {
    ::fchmod(fd, 0644);
    if (!betweenChunks) return writeAll(fd, bytes);
    while (bytes.size() > kWriteChunk) {
      if (const int chunkError = writeAll(fd, bytes.substr(0, kWriteChunk))) return chunkError;
      bytes.remove_prefix(kWriteChunk);
      betweenChunks();
    }
    return writeAll(fd, bytes);
  });
  if (error != 0) fail("Cannot write file", folder.path / name, error);
}

void writeThroughTemporaryFile(const OpenFolder& folder, const std::string& name, ExistingItem existing,
                               const std::function<int(int fd)>& fill) {
  const int error = writeThroughTemporary(folder, name, existing, [&fill](int fd) {
    ::fchmod(fd, 0644);
    return fill(fd);
  });
  if (error != 0) fail("Cannot write file", folder.path / name, error);
}

void writeAtomically(const fs::path& path, std::string_view bytes, ExistingItem existing) {
  const auto [folder, name] = parentAndName(path);
  writeAtomically(folder, name, bytes, existing);
}

void copyNewFile(const fs::path& from, const fs::path& to, CopyMethod first) {
  const ConfinedFile in = openCopySource(from, to);
  copyNewFile(in.descriptor.get(), from, to, first);
}

void copyNewFile(int from, const fs::path& fromName, const fs::path& to, CopyMethod first) {
  const auto [folder, name] = parentAndName(to);
  copyNewFile(from, fromName, folder, name, first);
}

void copyNewFile(int from, const fs::path& fromName, const OpenFolder& folder, const std::string& name,
                 CopyMethod first) {
  copyOpenFile(from, fromName, folder, name,
               [first](int in, int out, std::uint64_t size) { return copyContents(in, out, size, first); });
}

void copyNewFileThrough(const fs::path& from, const fs::path& to, const ChunkHandler& written) {
  const ConfinedFile in = openCopySource(from, to);
  const auto [folder, name] = parentAndName(to);
  copyOpenFile(in.descriptor.get(), from, folder, name,
               [&written](int input, int out, std::uint64_t) { return copyWithReadAndWrite(input, out, written); });
}

}  // namespace quorvel::detail
