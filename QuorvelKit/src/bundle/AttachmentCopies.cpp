#include "QuorvelKit/AttachmentCopies.h"

#include "QuorvelKit/FileNames.h"
#include "support/ConfinedFile.h"

namespace quorvel {

std::string attachmentCopyNameOnPage(const ExportOptions& options, const ExportResult& result, std::int64_t messageID,
                                     const Attachment& attachment) {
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
      AttachmentCopy& copy = copies[{message.id, attachment.rowID}];
      if (auto reason = attachment.unavailabilityReason()) {
        copy.unavailable = std::move(reason);
        continue;
      }
      const detail::ConfinedFile original = confinement.open(*attachment.fileURL);
      if (original.refusal != detail::ConfinedFile::Refusal::none) {
        copy.unavailable = original.refusal == detail::ConfinedFile::Refusal::outsideFolder
                               ? kAttachmentLocationNotRecognized
                               : kAttachmentFileNotReadable;
        continue;
      }
      copy.name = attachmentCopyNameOnPage(options, result, message.id, attachment);
    }
  }
  return copies;
}

}  // namespace quorvel
