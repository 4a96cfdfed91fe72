/*
 * Hashes a file's contents with SHA-256 and returns hex text. It either opens a path read-only or
 * reads a descriptor the caller already holds, with an optional callback run between chunks.
 */
#include "QuorvelKit/Hashing.h"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

#include "support/FileDescriptor.h"
#include "support/Sha256.h"

namespace quorvel::Hashing {

std::string sha256Hex(const std::filesystem::path& file) {
  const detail::FileDescriptor input(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!input) {
    throw std::filesystem::filesystem_error("Cannot open file for hashing", file,
                                            std::error_code(errno, std::generic_category()));
  }
  return sha256Hex(input.get(), file);
}

std::string sha256Hex(int file, const std::filesystem::path& name, const std::function<void()>& betweenChunks) {
  ::posix_fadvise(file, 0, 0, POSIX_FADV_SEQUENTIAL);
  return detail::sha256HexOfDescriptor(file, name, betweenChunks);
}

}  // namespace quorvel::Hashing
