// Loading one conversation's messages: text, group events and system notices,
// tapbacks, edits and their history, unsends, replies, receipts, send errors,
// Recently Deleted and attachments, in one pass over one statement.
#include <unordered_map>

#include "QuorvelKit/MessagesLibrary.h"
#include "QuorvelKit/SQLiteDatabase.h"
#include "source/DatabaseValues.h"
#include "source/MessageSummary.h"
#include "source/MessageText.h"
#include "source/ReactionFolding.h"

namespace quorvel {

namespace {

// Result column positions, in the order that messagesStatement selects them. Both SELECT branches
// share one value list, so a new column goes into that string at the matching place.
enum Column {
  kRowID,
  kGUID,
  kText,
  kAttributedBody,
  kHandleID,
  kService,
  kDate,
  kIsFromMe,
  kItemType,
  kGroupTitle,
  kGroupActionType,
  kOtherHandle,
  kAssociatedGUID,
  kAssociatedType,
  kEmoji,
  kDateEdited,
  kDateRetracted,
  kIsAudioMessage,
  kThreadOriginatorGUID,
  kError,
  kDateDelivered,
  kDateRead,
  kSummaryInfo,
  kExpressiveStyle,
  kDeleteDate,
};

// The alias is always the column name, so a database that lacks the column still gives a result
// column at the same position. For example, a missing date_edited gives "0 AS date_edited".
std::string optionalColumn(const std::set<std::string>& columns, const char* name, const char* fallback) {
  return (columns.contains(name) ? std::string("m.") + name : std::string(fallback)) + " AS " + name;
}

// The messages of the chats, and with a Recently Deleted table those moved
// there from the chats (the latest deletion date when moved from several). A
// message still in one of the chats is not deleted from the conversation,
// whatever else the table says about it.
std::string messagesStatement(const std::set<std::string>& columns, bool hasRecoverableJoin,
                              const std::string& chatList) {
  const std::string values =
      "m.ROWID, m.guid, m.text, m.attributedBody, m.handle_id, m.service, m.date, m.is_from_me,\n"
      "       m.item_type, m.group_title, m.group_action_type, m.other_handle,\n"
      "       m.associated_message_guid, m.associated_message_type, " +
      optionalColumn(columns, "associated_message_emoji", "NULL") + ",\n" + "       " +
      optionalColumn(columns, "date_edited", "0") + ", " + optionalColumn(columns, "date_retracted", "0") +
      ", m.is_audio_message,\n       " + optionalColumn(columns, "thread_originator_guid", "NULL") + ", " +
      optionalColumn(columns, "error", "0") + ", " + optionalColumn(columns, "date_delivered", "0") + ", " +
      optionalColumn(columns, "date_read", "0") + ",\n       " +
      optionalColumn(columns, "message_summary_info", "NULL") + ", " +
      optionalColumn(columns, "expressive_send_style_id", "NULL") + ", ";
  // DISTINCT merges the duplicate rows that a message joined to several of the listed chats would
  // produce. The constant delete_date of 0 keeps those rows identical.
  std::string statement = "SELECT DISTINCT " + values +
                          "0 AS delete_date\n"
                          "FROM message m JOIN chat_message_join cmj ON cmj.message_id = m.ROWID\n"
                          "WHERE cmj.chat_id IN (" +
                          chatList + ")\n";
  if (hasRecoverableJoin) {
    // This branch uses GROUP BY ROWID instead of DISTINCT, so each recovered message gives one row
    // carrying its latest delete date. The NOT IN clause stops a message from appearing in both
    // branches.
    statement += "UNION ALL\nSELECT " + values +
                 "MAX(r.delete_date) AS delete_date\n"
                 "FROM message m JOIN chat_recoverable_message_join r ON r.message_id = m.ROWID\n"
                 "WHERE r.chat_id IN (" +
                 chatList + ")\n  AND m.ROWID NOT IN (SELECT message_id FROM chat_message_join WHERE chat_id IN (" +
                 chatList + "))\nGROUP BY m.ROWID\n";
  }
  // By position: a compound statement sorts by its result columns (date, ROWID).
  return statement + "ORDER BY 7, 1";
}

// A stored 0 means no date.
std::optional<Instant> optionalDate(std::int64_t stored) {
  if (stored == 0) return std::nullopt;
  return detail::databaseDate(stored);
}

// The sentence for a group event row, or absent for an ordinary row.
std::optional<std::string> eventText(std::int64_t itemType, std::int64_t groupActionType,
                                     const std::optional<std::string>& groupTitle, bool isFromMe, const Handle* sender,
                                     const Handle* other) {
  // Item type 0 is an ordinary message. An unknown type also gives absent, so such a row is kept
  // only if it has text, attachments or a retraction.
  if (itemType == 0) return std::nullopt;
  // The user's own events read "You". A sender whose handle row is missing reads "Someone".
  const std::string actor = isFromMe ? "You" : sender != nullptr ? sender->identifier : "Someone";
  const std::string target = other != nullptr ? other->identifier : "a participant";
  switch (itemType) {
    case 1:
      if (groupActionType == 1) return actor + " removed " + target + " from the conversation";
      return actor + " added " + target + " to the conversation";
    case 2:
      if (groupTitle) return actor + " named the conversation \u201C" + *groupTitle + "\u201D";
      return actor + " removed the conversation name";
    case 3:
      if (groupActionType != 0) return actor + " changed the group photo";
      return actor + " left the conversation";
    case 4: return actor + " \u2014 location sharing notice";
    case 5: return actor + " kept an audio message";
    case 6: return actor + " \u2014 FaceTime or SharePlay activity";
    default: return std::nullopt;
  }
}

// The text of a message row before clean-up: the text column when it is not
// empty, otherwise what the archived body holds.
std::optional<std::string> rawText(const SQLiteDatabase::Row& row) {
  // An empty text column counts as missing, so the attributed body is tried next.
  auto text = row.textColumnKeepingNUL(kText);
  if (text && !text->empty()) return text;
  const auto body = row.blobColumn(kAttributedBody);
  if (!body) return std::nullopt;
  return detail::archivedText(*body);
}

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

// What a tapback's associated GUID points at: the GUID after a "p:N/" style
// prefix or after "bp:".
std::string targetGUID(const std::string& associated) {
  // The slash check runs first. "p:0/ABC" gives "ABC", "bp:ABC" gives "ABC", and any other value
  // is returned unchanged.
  const auto slash = associated.find('/');
  if (slash != std::string::npos) return associated.substr(slash + 1);
  if (associated.starts_with("bp:")) return associated.substr(3);
  return associated;
}

}  // namespace

// Rows arrive ordered by date and then ROWID, so a tapback finds only targets that came earlier
// and passed the date filter. Tapbacks are folded separately and applied once every row has been
// read.
MessageLoad MessagesLibrary::load(const Conversation& in, std::optional<Instant> from,
                                  std::optional<Instant> to) const {
  const std::string chats = detail::chatList(in.chatRowIDs);
  // Attachments are loaded up front and keyed by message ROWID. Each row takes its list out of
  // this map.
  auto attachmentsByMessage = loadAttachments(chats);

  std::vector<Message> messages;
  std::unordered_map<std::string, std::size_t> indexByGUID;
  detail::ReactionFolder reactions;
  int skipped = 0;

  database_->query(messagesStatement(messageColumns_, hasRecoverableJoin_, chats), [&](const SQLiteDatabase::Row& row) {
    const std::int64_t storedDate = row.integerColumn(kDate);
    // A dateless row is counted as skipped and produces no message.
    if (storedDate == 0) {
      ++skipped;
      return;
    }
    const Instant date = detail::databaseDate(storedDate);
    const bool isFromMe = row.integerColumn(kIsFromMe) != 0;
    const Handle* senderRow = isFromMe ? nullptr : handle(row.integerColumn(kHandleID));
    const std::optional<Handle> sender = senderRow != nullptr ? std::optional<Handle>(*senderRow) : std::nullopt;

    const std::int64_t associatedType = row.integerColumn(kAssociatedType);
    // 2000–2006 add a tapback and 3000–3006 remove one. A removal is shifted to its add value, so
    // 3001 looks up 2001. Values such as 2500 pass the range test, but reactionKind rejects them.
    // Tapback rows never count as skipped.
    if (associatedType >= 2000 && associatedType <= 3006) {
      const auto associated = row.textColumnKeepingNUL(kAssociatedGUID);
      if (!associated) return;
      // A tapback whose target has not been loaded yet, or was filtered out, is dropped.
      const auto target = indexByGUID.find(targetGUID(*associated));
      if (target == indexByGUID.end()) return;
      const bool adding = associatedType < 3000;
      const auto kind = reactionKind(adding ? associatedType : associatedType - 1000);
      if (!kind) return;
      const auto emoji = row.textColumn(kEmoji);
      if (adding) {
        // Reactions are held by message position and attached in applyTo at the end.
        reactions.add(target->second, Reaction{*kind, emoji, sender, isFromMe, date});
      } else {
        reactions.remove(target->second, *kind, emoji, isFromMe, sender);
      }
      return;
    }

    // The date range applies only to messages. A tapback is kept when its target is present,
    // whatever the tapback's own date is.
    if ((from && date < *from) || (to && date > *to)) return;

    const auto event =
        eventText(row.integerColumn(kItemType), row.integerColumn(kGroupActionType), row.textColumn(kGroupTitle),
                  isFromMe, senderRow, handle(row.integerColumn(kOtherHandle)));
    const auto raw = rawText(row);
    // A body that cleans down to nothing gives absent text.
    auto text = raw ? detail::cleanMessageText(*raw) : std::nullopt;

    const std::int64_t rowID = row.integerColumn(kRowID);
    std::vector<Attachment> attachments;
    if (const auto found = attachmentsByMessage.find(rowID); found != attachmentsByMessage.end()) {
      // The list is moved, not copied, because the map is local to this load.
      attachments = std::move(found->second);
    }
    auto retracted = optionalDate(row.integerColumn(kDateRetracted));
    auto edited = optionalDate(row.integerColumn(kDateEdited));
    const auto summaryBlob = row.blobColumn(kSummaryInfo);
    auto summary = summaryBlob ? detail::readMessageSummary(*summaryBlob) : detail::MessageSummary{};
    // Newer systems record an unsend as an edit that empties the row and lists
    // the withdrawn parts.
    if (!text && !row.blobColumn(kAttributedBody) && attachments.empty() && !retracted && edited &&
        !summary.unsentParts.empty()) {
      retracted = edited;
      edited.reset();
    }
    // A row with nothing to show is counted as skipped.
    if (!text && !event && attachments.empty() && !retracted) {
      ++skipped;
      return;
    }

    Message message;
    message.id = rowID;
    // A null GUID becomes the empty string, which still gets an entry in indexByGUID.
    message.guid = row.textColumnKeepingNUL(kGUID).value_or("");
    message.date = date;
    message.isFromMe = isFromMe;
    message.senderHandle = sender;
    message.service = row.textColumn(kService).value_or("");
    message.text = std::move(text);
    message.kind = event ? Message::Kind::event(*event) : Message::Kind::normal();
    message.attachments = std::move(attachments);
    message.editedDate = edited;
    message.retractedDate = retracted;
    message.isAudioMessage = row.integerColumn(kIsAudioMessage) != 0;
    message.replyToGUID = nonEmpty(row.textColumnKeepingNUL(kThreadOriginatorGUID));
    message.sendError = row.integerColumn(kError);
    message.deliveredDate = optionalDate(row.integerColumn(kDateDelivered));
    message.readDate = optionalDate(row.integerColumn(kDateRead));
    message.editHistory = std::move(summary.editHistory);
    message.unsentParts = std::move(summary.unsentParts);
    message.deletedDate = optionalDate(row.integerColumn(kDeleteDate));
    message.expressiveStyle = nonEmpty(row.textColumn(kExpressiveStyle));

    // A later row with the same GUID overwrites this entry, so tapbacks after it attach to the
    // later message.
    indexByGUID[message.guid] = messages.size();
    messages.push_back(std::move(message));
  });

  // Additions and removals were recorded in row order, which is date order, before they are
  // applied here.
  reactions.applyTo(messages);
  return MessageLoad(std::move(messages), skipped);
}

std::vector<Message> MessagesLibrary::messages(const Conversation& in, std::optional<Instant> from,
                                               std::optional<Instant> to) const {
  // This drops the skipped-row count.
  return load(in, from, to).messages;
}

}  // namespace quorvel
