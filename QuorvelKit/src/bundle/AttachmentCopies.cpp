/*
 * Decides, for each attachment of the given messages, whether its file can be copied and under
 * which name. openAttachment first checks the attachment's own reason for being unavailable and
 * only then opens the file through a confinement to the Messages folder. planAttachmentCopies runs
 * that check for every attachment and records either a reason or a copy name that depends on the
 * page the message landed on.
 */
#include "QuorvelKit/AttachmentCopies.h"

#include "QuorvelKit/FileNames.h"
#include "bundle/OpenedAttachment.h"

namespace quorvel {

namespace detail {

OpenedAttachment openAttachment(const FolderConfinement& confinement, const Attachment& attachment) {
  OpenedAttachment opened;
  // A reason the attachment already carries wins, and the file is then not opened at all.
  if (auto reason = attachment.unavailabilityReason()) {
    opened.unavailable = std::move(reason);
    return opened;
  }
  ConfinedFile original = confinement.open(*attachment.fileURL);
  if (original.refusal == ConfinedFile::Refusal::none) {
    opened.descriptor = std::move(original.descriptor);
  } else {
    // A path that leads outside the Messages folder counts as a location not recognized; any other
    // refusal counts as a file that cannot be read.
    opened.unavailable = original.refusal == ConfinedFile::Refusal::outsideFolder ? kAttachmentLocationNotRecognized
                                                                                  : kAttachmentFileNotReadable;
  }
  return opened;
}

}  // namespace detail

std::string attachmentCopyNameOnPage(const ExportOptions& options, const ExportResult& result, std::int64_t messageID,
                                     const Attachment& attachment) {
  // A message without a page in the result gets a name built with no page number.
  const auto page = result.pageForMessage.find(messageID);
  return FileNames::attachmentCopyName(
      options, page != result.pageForMessage.end() ? std::optional<std::int64_t>(page->second) : std::nullopt,
      attachment);
}

AttachmentCopies planAttachmentCopies(const std::vector<Message>& messages, const ExportResult& result,
                                      const ExportOptions& options, const std::filesystem::path& messagesFolder) {
  const detail::FolderConfinement confinement(messagesFolder);
  AttachmentCopies copies;
  for (const Message& message : messages) {
    for (const Attachment& attachment : message.attachments) {
      // Entries are keyed by message id and attachment row id, and each one gets either a reason
      // or a name.
      AttachmentCopy& copy = copies[{message.id, attachment.rowID}];
      detail::OpenedAttachment opened = detail::openAttachment(confinement, attachment);
      if (opened.unavailable) {
        copy.unavailable = std::move(opened.unavailable);
      } else {
        copy.name = attachmentCopyNameOnPage(options, result, message.id, attachment);
      }
    }
  }
  return copies;
}

}  // namespace quorvel
