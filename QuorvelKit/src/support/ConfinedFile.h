// Opening attachment files so that what is read is what was checked: a path
// checked earlier may since lead elsewhere (a folder swapped for a link), so
// the check is made on the open file itself, and only that file is read.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "support/FileDescriptor.h"

namespace quorvel::detail {

// Only regular files are read as attachments: a folder, a pipe, a socket or a
// device is not an attachment's file, and reading a pipe or a device could
// wait forever. 0 for a regular file, EISDIR for a folder, ENOTSUP otherwise.
int notRegularFileError(mode_t mode);

// A file opened for reading, or why it was not.
struct ConfinedFile {
  enum class Refusal {
    none,            // `descriptor` is open
    unreadable,      // cannot be looked at or opened; `error` tells why
    notRegularFile,  // a folder, pipe, socket or device
    outsideFolder,   // really lies outside the folder
  };

  FileDescriptor descriptor;
  Refusal refusal = Refusal::none;
  // The errno of the failing call for `unreadable`; EISDIR or ENOTSUP for
  // `notRegularFile`; EACCES for `outsideFolder`.
  int error = 0;
};

// Opens files only where they really lie inside one folder, following links
// inside it wherever they lead within it.
class FolderConfinement {
 public:
  // `folder` is resolved once, here. An empty `folder` sets no bound: every
  // regular file may be opened. A folder that cannot be resolved admits nothing.
  explicit FolderConfinement(const std::filesystem::path& folder);

  // Opens `path` read-only (never waiting on a pipe, never becoming a
  // terminal's controlling process) and checks the open descriptor: a regular
  // file whose real path, read from /proc/self/fd, lies below the folder's
  // real path. Anything else is closed again and refused. Thread-safe.
  ConfinedFile open(const std::filesystem::path& path) const;

 private:
  bool bounded_ = false;
  std::string realFolder_;  // empty when the folder could not be resolved
};

}  // namespace quorvel::detail
