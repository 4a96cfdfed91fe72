/*
 * Turns the library's model values into ordered JSON objects whose keys keep the order in which
 * they are listed, and prints finished documents to standard output. Nested values go through the
 * same toJson overloads, so a Message embeds its attachments and reactions in the forms used
 * elsewhere. Absent optionals become null rather than missing keys. print ends by calling
 * flushOutput, so a failed write throws before a command can report success.
 */
#include "JsonEncoding.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>

namespace quorvel::cli {

using Json = nlohmann::ordered_json;

namespace {

// Absent values become JSON null, so each key is present whatever the data holds.
template <typename T>
Json optional(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json optionalHandle(const std::optional<Handle>& handle) { return handle ? toJson(*handle) : Json(nullptr); }

// A kind not listed here gets the empty string.
const char* reactionName(ReactionKind kind) {
  switch (kind) {
    case ReactionKind::loved: return "loved";
    case ReactionKind::liked: return "liked";
    case ReactionKind::disliked: return "disliked";
    case ReactionKind::laughed: return "laughed";
    case ReactionKind::emphasized: return "emphasized";
    case ReactionKind::questioned: return "questioned";
    case ReactionKind::emoji: return "emoji";
  }
  return "";
}

}  // namespace

Json toJson(const Handle& handle) {
  return Json{{"rowID", handle.rowID}, {"identifier", handle.identifier}, {"service", handle.service}};
}

Json toJson(const Conversation& conversation) {
  Json participants = Json::array();
  for (const auto& participant : conversation.participants) participants.push_back(toJson(participant));
  // Optional members such as displayName and the first and last message dates are written as null
  // when absent.
  return Json{
      {"id", conversation.id},
      {"chatRowIDs", conversation.chatRowIDs},
      {"participants", participants},
      {"displayName", optional(conversation.displayName)},
      {"isGroup", conversation.isGroup},
      {"messageCount", conversation.messageCount},
      {"firstMessageDate", optional(conversation.firstMessageDate)},
      {"lastMessageDate", optional(conversation.lastMessageDate)},
  };
}

Json toJson(const Attachment& attachment) {
  std::optional<std::string> filePath;
  // The file location is written as its path text, or null when the attachment has none.
  if (attachment.fileURL) filePath = attachment.fileURL->string();
  return Json{
      {"rowID", attachment.rowID},
      {"filePath", optional(filePath)},
      {"transferName", optional(attachment.transferName)},
      {"mimeType", optional(attachment.mimeType)},
      {"uti", optional(attachment.uti)},
      {"totalBytes", attachment.totalBytes},
      {"displayName", attachment.displayName()},
      {"unavailabilityReason", optional(attachment.unavailabilityReason())},
      {"isImage", attachment.isImage()},
      {"isVideo", attachment.isVideo()},
  };
}

Json toJson(const Reaction& reaction) {
  return Json{
      {"kind", reactionName(reaction.kind)},
      {"emoji", optional(reaction.emoji)},
      {"senderHandle", optionalHandle(reaction.senderHandle)},
      {"isFromMe", reaction.isFromMe},
      {"date", reaction.date},
  };
}

Json toJson(const Message& message) {
  Json attachments = Json::array();
  for (const auto& attachment : message.attachments) attachments.push_back(toJson(attachment));
  Json reactions = Json::array();
  for (const auto& reaction : message.reactions) reactions.push_back(toJson(reaction));
  Json editHistory = Json::array();
  // Each earlier version keeps its part, date and text, in the order of editHistory.
  for (const auto& version : message.editHistory) {
    editHistory.push_back(Json{{"part", version.part}, {"date", version.date}, {"text", version.text}});
  }
  // event carries the message kind's eventText, or null when there is none.
  return Json{
      {"id", message.id},
      {"guid", message.guid},
      {"date", message.date},
      {"isFromMe", message.isFromMe},
      {"senderHandle", optionalHandle(message.senderHandle)},
      {"service", message.service},
      {"text", optional(message.text)},
      {"event", optional(message.kind.eventText)},
      {"attachments", attachments},
      {"reactions", reactions},
      {"editedDate", optional(message.editedDate)},
      {"retractedDate", optional(message.retractedDate)},
      {"isAudioMessage", message.isAudioMessage},
      {"replyToGUID", optional(message.replyToGUID)},
      {"sendError", message.sendError},
      {"deliveredDate", optional(message.deliveredDate)},
      {"readDate", optional(message.readDate)},
      {"editHistory", editHistory},
      {"unsentParts", message.unsentParts},
      {"deletedDate", optional(message.deletedDate)},
      {"expressiveStyle", optional(message.expressiveStyle)},
  };
}

void print(const Json& document) {
  // ensure_ascii is false, so non-ASCII text is written as UTF-8; replace puts U+FFFD in place of
  // invalid bytes instead of throwing.
  std::cout << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
  flushOutput();
}

void flushOutput() {
  // Both the C++ stream and the C stdio buffer are flushed and checked, since output may have gone
  // through either one.
  std::cout.flush();
  if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout))
    throw std::runtime_error("cannot write the output");
}

}  // namespace quorvel::cli
