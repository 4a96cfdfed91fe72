/*
 * Implements the model's small behaviours: mapping raw tapback values to kinds and labels, naming
 * attachments and classifying them as image or video, checking whether their files can be read,
 * and counting attachments in MessageLoad. It also supplies std::hash specialisations that feed
 * fields through HashCombiner in a fixed order. A field left out of a hash does not affect it.
 */
#include "QuorvelKit/Model.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "support/HashCombine.h"

namespace quorvel {

std::optional<ReactionKind> reactionKind(std::int64_t rawValue) {
  // In-range values are cast unchanged, so 2001 becomes the enumerator whose underlying value is
  // 2001.
  if (rawValue < 2000 || rawValue > 2006) return std::nullopt;
  return static_cast<ReactionKind>(rawValue);
}

const char* label(ReactionKind kind) {
  switch (kind) {
    case ReactionKind::loved: return "Loved";
    case ReactionKind::liked: return "Liked";
    case ReactionKind::disliked: return "Disliked";
    case ReactionKind::laughed: return "Laughed at";
    case ReactionKind::emphasized: return "Emphasized";
    case ReactionKind::questioned: return "Questioned";
    case ReactionKind::emoji: return "Reacted";
  }
  // This is reached only by a value outside the named enumerators.
  return "";
}

// Preference order is transfer name, then file name, then a numbered fallback. A row with neither
// name and rowID 42 gives "Attachment 42".
std::string Attachment::displayName() const {
  if (transferName) return *transferName;
  if (fileURL) return fileURL->filename().string();
  return "Attachment " + std::to_string(rowID);
}

std::optional<std::string> Attachment::unavailabilityReason() const {
  // A missing path and an unreadable file give different reasons.
  if (!fileURL) return kAttachmentLocationNotRecognized;
  struct stat info {};
  const char* path = fileURL->c_str();
  // Only a regular file is an attachment's file: a pipe, a socket or a device
  // node (found on copied disks) has no bytes to copy, and reading one could
  // wait forever or never end.
  if (::stat(path, &info) == 0 && S_ISREG(info.st_mode) && ::access(path, R_OK) == 0) {
    return std::nullopt;
  }
  return kAttachmentFileNotReadable;
}

namespace {

bool startsWith(const std::optional<std::string>& text, std::string_view prefix) {
  return text && std::string_view(*text).starts_with(prefix);
}

template <std::size_t N>
bool isOneOf(const std::optional<std::string>& text, const std::array<std::string_view, N>& list) {
  // Matching is exact and case-sensitive.
  return text && std::find(list.begin(), list.end(), std::string_view(*text)) != list.end();
}

constexpr std::array<std::string_view, 6> kImageTypes = {"public.jpeg", "public.png",         "public.heic",
                                                         "public.heif", "com.compuserve.gif", "public.tiff"};
constexpr std::array<std::string_view, 5> kVideoTypes = {"com.apple.quicktime-movie", "public.mpeg-4", "public.movie",
                                                         "public.avi", "com.apple.m4v-video"};

}  // namespace

// Either source suffices. A null MIME type with the UTI "public.png" is still an image.
bool Attachment::isImage() const { return startsWith(mimeType, "image/") || isOneOf(uti, kImageTypes); }

bool Attachment::isVideo() const { return startsWith(mimeType, "video/") || isOneOf(uti, kVideoTypes); }

MessageLoad::MessageLoad(std::vector<Message> messagesIn, int skippedRowsIn)
    : messages(std::move(messagesIn)), skippedRows(skippedRowsIn) {
  // Counts are fixed at construction. Because unavailabilityReason calls stat on each file,
  // building a MessageLoad touches the file system once per attachment.
  for (const auto& message : messages) {
    for (const auto& attachment : message.attachments) {
      ++attachmentCount;
      if (attachment.unavailabilityReason()) ++unavailableAttachmentCount;
    }
  }
}

}  // namespace quorvel

using quorvel::detail::HashCombiner;

std::size_t std::hash<quorvel::Handle>::operator()(const quorvel::Handle& v) const noexcept {
  // Identity hash over all three fields. Equal handles with different services hash differently.
  return HashCombiner().add(v.rowID).add(v.identifier).add(v.service).value();
}

std::size_t std::hash<quorvel::Conversation>::operator()(const quorvel::Conversation& v) const noexcept {
  // Includes the derived counts and dates, so two conversations with the same chats but different
  // message counts hash differently.
  return HashCombiner()
      .add(v.id)
      .add(v.chatRowIDs)
      .add(v.participants)
      .add(v.displayName)
      .add(v.isGroup)
      .add(v.messageCount)
      .add(v.firstMessageDate)
      .add(v.lastMessageDate)
      .value();
}

std::size_t std::hash<quorvel::Reaction>::operator()(const quorvel::Reaction& v) const noexcept {
  return HashCombiner()
      .add(static_cast<int>(v.kind))
      .add(v.emoji)
      .add(v.senderHandle)
      .add(v.isFromMe)
      .add(v.date)
      .value();
}

std::size_t std::hash<quorvel::Attachment>::operator()(const quorvel::Attachment& v) const noexcept {
  return HashCombiner()
      .add(v.rowID)
      .add(v.fileURL)
      .add(v.transferName)
      .add(v.mimeType)
      .add(v.uti)
      .add(v.totalBytes)
      .value();
}

std::size_t std::hash<quorvel::EarlierVersion>::operator()(const quorvel::EarlierVersion& v) const noexcept {
  return HashCombiner().add(v.part).add(v.date).add(v.text).value();
}

std::size_t std::hash<quorvel::Message::Kind>::operator()(const quorvel::Message::Kind& v) const noexcept {
  // A Kind is hashed by its event text alone. A normal message hashes as though that text were
  // empty or absent.
  return HashCombiner().add(v.eventText).value();
}

std::size_t std::hash<quorvel::Message>::operator()(const quorvel::Message& v) const noexcept {
  // Nested reactions, attachments and edit history are hashed element by element through
  // HashCombiner, so their order affects the value.
  return HashCombiner()
      .add(v.id)
      .add(v.guid)
      .add(v.date)
      .add(v.isFromMe)
      .add(v.senderHandle)
      .add(v.service)
      .add(v.text)
      .add(v.kind)
      .add(v.attachments)
      .add(v.reactions)
      .add(v.editedDate)
      .add(v.retractedDate)
      .add(v.isAudioMessage)
      .add(v.replyToGUID)
      .add(v.sendError)
      .add(v.deliveredDate)
      .add(v.readDate)
      .add(v.editHistory)
      .add(v.unsentParts)
      .add(v.deletedDate)
      .add(v.expressiveStyle)
      .value();
}
