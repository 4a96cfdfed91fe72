/*
 * Opens a contacts file as a raw descriptor, checks through fstat that the opened file is a
 * regular one, and reads it in blocks filled as far as the data allows. The descriptor is closed
 * by the destructor, or at once when the check fails.
 */
#include "contacts/SourceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "contacts/ContactsFailure.h"

namespace quorvel::detail {

SourceFile::SourceFile(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) failToReadContacts(path, std::strerror(errno));
  struct stat info {};
  // The check runs on the descriptor already open, so it applies to the very file that will be
  // read.
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    failToReadContacts(path, "it is not a regular file");
  }
}

SourceFile::~SourceFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t SourceFile::read(char* buffer, std::size_t size) {
  std::size_t total = 0;
  // Short reads are looped over, so a return below size means the end of the file.
  while (total < size) {
    const ssize_t count = ::read(fd_, buffer + total, size - total);
    if (count < 0) {
      // A read interrupted by a signal is retried, not reported.
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "read");
    }
    if (count == 0) break;
    total += static_cast<std::size_t>(count);
  }
  return total;
}

}  // namespace quorvel::detail
