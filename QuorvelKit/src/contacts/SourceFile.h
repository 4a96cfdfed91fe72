// A contacts file opened for reading, refusing anything but a regular file
// without ever waiting on it (a named pipe or a device never blocks the read).
#pragma once

#include <cstddef>
#include <filesystem>

namespace quorvel::detail {

class SourceFile {
 public:
  // Throws ContactsError naming `path` when it cannot be opened or is not a
  // regular file.
  explicit SourceFile(const std::filesystem::path& path);
  ~SourceFile();
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;

  // Reads up to `size` bytes into `buffer`: fewer only at the end, 0 at the
  // end. Throws std::system_error when the read fails.
  std::size_t read(char* buffer, std::size_t size);

 private:
  int fd_ = -1;
};

}  // namespace quorvel::detail
