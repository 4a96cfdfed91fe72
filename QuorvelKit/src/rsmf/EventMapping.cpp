/*
 * Turns one message into an RSMF event as ordered JSON, plus the zip entries of the attachment
 * copies it names. Group-event sentences get a short event; ordinary messages also get direction,
 * body, attachments, grouped reactions, edits, receipts and flags. Facts with no field of their
 * own go as name/value pairs into "custom", which is filled along the way and set last.
 */
#include "rsmf/EventMapping.h"

#include <algorithm>
#include <utility>

namespace quorvel::detail {

namespace {

using Json = nlohmann::ordered_json;

// Custom values must not be empty; an empty one says nothing anyway.
void addCustom(Json& custom, const char* name, const std::string& value) {
  if (!value.empty()) custom.push_back({{"name", name}, {"value", value}});
}

bool endsWith(const std::string& text, std::string_view ending) {
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

}  // namespace

// The sentences are the kit's own (MessageLoading's event text); their endings
// are fixed whatever names they hold, and no identifier holds a blank.
std::string groupEventType(const std::string& sentence) {
  // Both the ending and the verb inside must match; either one alone gives "unknown".
  if (endsWith(sentence, " to the conversation") && sentence.find(" added ") != std::string::npos) return "join";
  if (endsWith(sentence, " from the conversation") && sentence.find(" removed ") != std::string::npos) return "leave";
  if (endsWith(sentence, " left the conversation")) return "leave";
  return "unknown";
}

// The formatter writes local times with their UTC offset in the export's time zone.
EventMapper::EventMapper(const Conversation& conversation, const Participants& participants,
                         const ExportOptions& options, const ExportResult& result, const AttachmentCopies& copies)
    : conversation_(conversation),
      participants_(participants),
      options_(options),
      result_(result),
      copies_(copies),
      local_(Formatting::formatter("yyyy-MM-dd'T'HH:mm:ssxxx", options.timeZone)) {}

MappedEvent EventMapper::map(const Message& message, const std::unordered_set<std::string>& guidsInFile) const {
  MappedEvent mapped;
  Json& event = mapped.event;
  Json custom = Json::array();
  const std::string& sender = participants_.of(message.isFromMe, message.senderHandle);
  // The Bates number is added only for messages that landed on a page of the export.
  const auto page = result_.pageForMessage.find(message.id);
  addCustom(custom, "rowid", std::to_string(message.id));
  if (page != result_.pageForMessage.end()) addCustom(custom, "bates", options_.batesNumber(page->second));

  // An event sentence returns early: no direction, attachments, reactions, edits, receipts or
  // flags, and its custom holds only rowid and bates.
  if (message.kind.isEvent()) {
    event["type"] = groupEventType(*message.kind.eventText);
    if (!message.guid.empty()) event["id"] = message.guid;
    event["participant"] = sender;
    event["conversation"] = conversation_.id;
    event["timestamp"] = local_.string(message.date);
    event["body"] = *message.kind.eventText;
    event["importance"] = "normal";
    event["custom"] = std::move(custom);
    return mapped;
  }

  event["type"] = "message";
  if (!message.guid.empty()) event["id"] = message.guid;
  event["participant"] = sender;
  event["conversation"] = conversation_.id;
  event["timestamp"] = local_.string(message.date);
  event["direction"] = message.isFromMe ? "outgoing" : "incoming";
  // An unsent message keeps an empty body, as does a message with no text.
  event["body"] = message.retractedDate ? std::string() : message.text.value_or("");

  Json attachments = Json::array();
  for (const Attachment& attachment : message.attachments) {
    // Copies are keyed by message id and attachment row id; an attachment with no entry or an
    // unavailable copy goes under "missing_attachment" with its reason instead.
    const auto found = copies_.find({message.id, attachment.rowID});
    const std::string display = attachment.displayName();
    if (found == copies_.end() || found->second.unavailable) {
      const std::string reason = found == copies_.end() ? kAttachmentLocationNotRecognized : *found->second.unavailable;
      addCustom(custom, "missing_attachment", display + " \u2014 " + reason);
      continue;
    }
    const std::string& name = found->second.name;
    // The made copy is preferred; otherwise the attachment's own file is read.
    const std::filesystem::path& file = found->second.madeCopy ? *found->second.madeCopy : *attachment.fileURL;
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(file));
    // Empty files are noted but not shipped; the copy's name stands in for an empty display name.
    if (size == 0) {
      addCustom(custom, "empty_attachment", display.empty() ? name : display);
      continue;
    }
    attachments.push_back({{"id", name}, {"display", display}, {"size", size}});
    // Each listed attachment gets a zip entry under the same name, dated with the message.
    mapped.files.push_back({name, file, size, message.date});
  }
  if (!attachments.empty()) event["attachments"] = std::move(attachments);

  // Reactions are grouped by value in order of first appearance, with `values` sharing indexes
  // with `reactions`: two reactions of value A and one of value B give two entries, with counts 2
  // and 1.
  if (!message.reactions.empty()) {
    Json reactions = Json::array();
    std::vector<std::string> values;
    for (const Reaction& reaction : message.reactions) {
      // Emoji reactions use their emoji, falling back to the kind's label when it is absent.
      const std::string value = reaction.kind == ReactionKind::emoji ? reaction.emoji.value_or(label(reaction.kind))
                                                                     : std::string(label(reaction.kind));
      const std::string& who = participants_.of(reaction.isFromMe, reaction.senderHandle);
      const auto known = std::find(values.begin(), values.end(), value);
      if (known == values.end()) {
        values.push_back(value);
        reactions.push_back({{"value", value}, {"count", 1}, {"participants", Json::array({who})}});
        continue;
      }
      Json& entry = reactions[static_cast<std::size_t>(known - values.begin())];
      entry["count"] = entry["count"].get<int>() + 1;
      entry["participants"].push_back(who);
    }
    event["reactions"] = std::move(reactions);
  }

  if (!message.editHistory.empty()) {
    Json edits = Json::array();
    // Parts are taken in order of first appearance in the history, and each part's versions in
    // history order.
    std::vector<int> parts;
    for (const EarlierVersion& version : message.editHistory) {
      if (std::find(parts.begin(), parts.end(), version.part) == parts.end()) parts.push_back(version.part);
    }
    for (int part : parts) {
      std::vector<const EarlierVersion*> versions;
      for (const EarlierVersion& version : message.editHistory) {
        if (version.part == part) versions.push_back(&version);
      }
      // Each edit runs from a version to the next one, the last to the current text: versions A at
      // t1 and B at t2, edited at t3, give A to B stamped t2 and B to the text stamped t3, or
      // unstamped without an edited date.
      for (std::size_t i = 0; i < versions.size(); ++i) {
        Json edit{{"participant", sender}};
        const bool last = i + 1 == versions.size();
        if (!last) {
          edit["timestamp"] = local_.string(versions[i + 1]->date);
        } else if (message.editedDate) {
          edit["timestamp"] = local_.string(*message.editedDate);
        }
        edit["previous"] = versions[i]->text;
        edit["new"] = last ? message.text.value_or("") : versions[i + 1]->text;
        edits.push_back(std::move(edit));
      }
    }
    event["edits"] = std::move(edits);
  }

  // In a group the database does not say whose device a time came from.
  if (conversation_.isGroup) {
    // Group times therefore go into custom in UTC rather than into read receipts.
    if (message.deliveredDate) addCustom(custom, "delivered", Formatting::iso8601UTC(*message.deliveredDate));
    if (message.readDate) addCustom(custom, "read", Formatting::iso8601UTC(*message.readDate));
  } else if (message.deliveredDate || message.readDate) {
    // In a one-to-one conversation the receiver is the side opposite the sender: the counterpart
    // for the owner's messages, otherwise the owner.
    const std::string& recipient = message.isFromMe ? participants_.counterpart() : participants_.owner();
    Json receipts = Json::array();
    if (message.deliveredDate) {
      receipts.push_back(
          {{"participant", recipient}, {"timestamp", local_.string(*message.deliveredDate)}, {"action", "delivered"}});
    }
    if (message.readDate) {
      receipts.push_back(
          {{"participant", recipient}, {"timestamp", local_.string(*message.readDate)}, {"action", "read"}});
    }
    event["read_receipts"] = std::move(receipts);
  }

  if (message.deletedDate) {
    event["deleted"] = true;
    addCustom(custom, "recently_deleted", Formatting::iso8601UTC(*message.deletedDate));
  }
  if (message.retractedDate) {
    addCustom(custom, "unsent", Formatting::iso8601UTC(*message.retractedDate));
  } else if (!message.unsentParts.empty()) {
    // Unsending only some parts is dated by the last edit, or by the send time when there is none.
    addCustom(custom, "unsent", Formatting::iso8601UTC(message.editedDate.value_or(message.date)));
  }
  // A reply names its parent only when that message is in the same file, so no parent points at an
  // absent event.
  if (message.replyToGUID && guidsInFile.contains(*message.replyToGUID)) event["parent"] = *message.replyToGUID;
  addCustom(custom, "service", message.service);
  if (message.sendError != 0) addCustom(custom, "send_error", std::to_string(message.sendError));
  if (message.isAudioMessage) addCustom(custom, "audio_message", "yes");
  event["importance"] = "normal";
  event["custom"] = std::move(custom);
  return mapped;
}

}  // namespace quorvel::detail
