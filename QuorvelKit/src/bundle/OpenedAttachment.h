// Opening an attachment's file to copy it, by the one rule every output that
// names copies follows.
#pragma once

#include <optional>
#include <string>

#include "QuorvelKit/Model.h"
#include "support/ConfinedFile.h"

namespace quorvel::detail {

// An attachment's file opened for reading, or why it cannot be copied.
struct OpenedAttachment {
  // Open when `unavailable` is absent.
  FileDescriptor descriptor;
  // Attachment::unavailabilityReason(), else kAttachmentLocationNotRecognized
  // for a file that really lies outside the confinement's folder, else
  // kAttachmentFileNotReadable for one that is no readable regular file.
  std::optional<std::string> unavailable;
};

// Opens the file of `attachment` through `confinement` and checks it through
// the open descriptor, since the path may lead elsewhere than when it was
// placed (a folder swapped for a link). Never throws for a missing or
// unreadable file.
OpenedAttachment openAttachment(const FolderConfinement& confinement, const Attachment& attachment);

}  // namespace quorvel::detail
