// A file being made under a temporary name, which goes again unless it is
// moved into place whole.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "support/FileWriting.h"

namespace quorvel::detail {

class PendingRemoval;

// Owns one new file in a folder, named a dot, a stem, a dot and six random
// letters or digits, open for reading and writing. The file is removed when
// the object goes unless moveInto() took it; while it exists it is registered
// with ProcessCleanup, so an interrupted process removes it too.
class TemporaryFile {
 public:
  // Makes the new empty file in `folder` (never through a link, never in place
  // of an existing item; mode rw-r--r-- before the umask). Throws
  // std::filesystem::filesystem_error with the errno of the failing call.
  TemporaryFile(const std::filesystem::path& folder, const std::string& stem);
  ~TemporaryFile();
  TemporaryFile(TemporaryFile&&) noexcept;
  TemporaryFile& operator=(TemporaryFile&&) noexcept;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Where the file is; empty once moveInto() took it.
  const std::filesystem::path& path() const;

  // Appends `size` bytes at the file's offset. Throws
  // std::filesystem::filesystem_error ("Cannot write file") with the errno of
  // the failing write, as EFBIG on a file-size limit or ENOSPC on a full disk.
  void write(const void* data, std::size_t size);

  // Closes the file and moves it to `name` in `destination`, which must be on
  // the same file system; never in place of an existing item (EEXIST) unless
  // `existing` says to replace it. Afterwards this object owns nothing.
  // Throws std::filesystem::filesystem_error; the file is then still this
  // object's.
  void moveInto(const OpenFolder& destination, const std::string& name, ExistingItem existing = ExistingItem::keep);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quorvel::detail
