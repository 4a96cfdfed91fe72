// What becomes of each attachment of an export: the name of its copy in the
// export's "attachments" folder, or why its file cannot be copied. The copy
// names follow FileNames (the Bates number of the first page of the message
// the attachment belongs to), and the reasons are the two of Model.h. Shared
// by every output that names copies, so that the RSMF file and the export
// folder agree.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QuorvelKit/ExportOptions.h"
#include "QuorvelKit/Model.h"

namespace quorvel {

// One attachment of one message: copied under `name`, or unavailable.
struct AttachmentCopy {
  // The copy's name inside "attachments"; empty when `unavailable` is set.
  std::string name;
  // Why the file cannot be copied (kAttachmentLocationNotRecognized or
  // kAttachmentFileNotReadable); absent when it can.
  std::optional<std::string> unavailable;
  // Where a copy already made lies, to be read instead of the attachment's
  // own file (so that what is read is what was copied); absent: the
  // attachment's file.
  std::optional<std::filesystem::path> madeCopy;

  bool operator==(const AttachmentCopy&) const = default;
};

// Every attachment of an export, keyed by (message id, attachment rowID).
using AttachmentCopies = std::map<std::pair<std::int64_t, std::int64_t>, AttachmentCopy>;

// The name of the copy of `attachment` of the message `messageID`:
// FileNames::attachmentCopyName with the index of the message's first page in
// `result.pageForMessage` (none when the message has no page).
std::string attachmentCopyNameOnPage(const ExportOptions& options, const ExportResult& result, std::int64_t messageID,
                                     const Attachment& attachment);

// What becomes of every attachment of `messages`, as the export writer
// decides it: unavailable with Attachment::unavailabilityReason() when that
// gives one; otherwise the file is opened, and refused when it does not
// really lie inside `messagesFolder` (kAttachmentLocationNotRecognized) or is
// no readable regular file (kAttachmentFileNotReadable); otherwise named by
// attachmentCopyNameOnPage. An empty `messagesFolder` sets no bound. Reads
// the file system when called; the files are opened and closed again, never
// read. Never throws for a missing or unreadable file.
AttachmentCopies planAttachmentCopies(const std::vector<Message>& messages, const ExportResult& result,
                                      const ExportOptions& options, const std::filesystem::path& messagesFolder);

}  // namespace quorvel
