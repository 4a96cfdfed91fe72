// Merging chat rows into the conversation list, and the owner's own address.
#include <algorithm>
#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "QuorvelKit/MessagesLibrary.h"
#include "QuorvelKit/SQLiteDatabase.h"
#include "source/DatabaseValues.h"

namespace quorvel {

namespace {

struct ChatInfo {
  std::int64_t rowID = 0;
  std::string identifier;
  std::optional<std::string> displayName;
  std::int64_t style = 0;
  std::vector<std::int64_t> handleIDs;
  int count = 0;
  std::int64_t first = 0;
  std::int64_t last = 0;
};

constexpr std::int64_t kGroupStyle = 43;

// When a message counts as one the transcript shows: not a tapback row, and an
// event, text, an archived body, an unsend or edit mark, or an attachment.
// Unsent rows of newer systems are emptied and keep only their edit date.
std::string countableCondition(const std::set<std::string>& messageColumns) {
  const auto column = [&](const char* name) {
    return messageColumns.contains(name) ? std::string("m.") + name : std::string("0");
  };
  return "COALESCE(m.associated_message_type, 0) NOT BETWEEN 2000 AND 3006\n"
         "  AND (m.item_type IN (1, 2, 3, 4, 5, 6)\n"
         "    OR length(trim(COALESCE(m.text, ''))) > 0 OR m.attributedBody IS NOT NULL\n"
         "    OR COALESCE(" +
         column("date_retracted") + ", 0) != 0 OR COALESCE(" + column("date_edited") +
         ", 0) != 0\n"
         "    OR EXISTS (SELECT 1 FROM message_attachment_join maj WHERE maj.message_id = m.ROWID))\n";
}

// The condition on a Recently Deleted row that keeps only messages no longer
// in the chat they were deleted from.
constexpr const char* kNoLongerInChat =
    "  AND NOT EXISTS (SELECT 1 FROM chat_message_join c WHERE c.chat_id = r.chat_id AND c.message_id = "
    "r.message_id)\n";

// The countable messages of each chat, with their first and last dates; of
// the chats in `chatList` only, when given. The first and last dates leave
// out undated rows (date 0): a single undated row would otherwise stand as
// the chat's first date, which then reads as "no date" and hides every real
// date of the chat. Messages moved to Recently Deleted (and no longer in the
// chat) count with their chat in a second group of rows, as loading shows them.
std::string countsStatement(const std::set<std::string>& messageColumns, bool hasRecoverableJoin,
                            const std::optional<std::string>& chatList = std::nullopt) {
  const std::string countable = countableCondition(messageColumns);
  const auto onlyListed = [&](const char* chatColumn) {
    return chatList ? std::string("  AND ") + chatColumn + " IN (" + *chatList + ")\n" : std::string();
  };
  std::string statement =
      "SELECT cmj.chat_id, COUNT(*), MIN(NULLIF(m.date, 0)), MAX(NULLIF(m.date, 0))\n"
      "FROM chat_message_join cmj JOIN message m ON m.ROWID = cmj.message_id\n"
      "WHERE " +
      countable + onlyListed("cmj.chat_id") + "GROUP BY cmj.chat_id";
  if (hasRecoverableJoin) {
    statement +=
        "\nUNION ALL\n"
        "SELECT r.chat_id, COUNT(*), MIN(NULLIF(m.date, 0)), MAX(NULLIF(m.date, 0))\n"
        "FROM chat_recoverable_message_join r JOIN message m ON m.ROWID = r.message_id\n"
        "WHERE " +
        countable + kNoLongerInChat + onlyListed("r.chat_id") + "GROUP BY r.chat_id";
  }
  return statement;
}

// Those of the chats in `chatList` that hold at least one message the counts
// statement counts: the same conditions, tested per chat with EXISTS, which
// stops at the first such row instead of counting them all.
std::string countableChatsStatement(const std::set<std::string>& messageColumns, bool hasRecoverableJoin,
                                    const std::string& chatList) {
  const std::string countable = countableCondition(messageColumns);
  std::string statement =
      "SELECT ch.ROWID FROM chat ch WHERE ch.ROWID IN (" + chatList +
      ")\n"
      "  AND (EXISTS (SELECT 1 FROM chat_message_join cmj JOIN message m ON m.ROWID = cmj.message_id\n"
      "    WHERE cmj.chat_id = ch.ROWID AND " +
      countable + ")";
  if (hasRecoverableJoin) {
    statement +=
        "\n    OR EXISTS (SELECT 1 FROM chat_recoverable_message_join r JOIN message m ON m.ROWID = r.message_id\n"
        "    WHERE r.chat_id = ch.ROWID AND " +
        countable + kNoLongerInChat + ")";
  }
  return statement + ")";
}

// The earlier of two stored dates where 0 means none.
std::int64_t earlierDate(std::int64_t a, std::int64_t b) { return a == 0 ? b : b == 0 ? a : std::min(a, b); }

// The library's handle of a ROWID; null when there is none.
using HandleLookup = std::function<const Handle*(std::int64_t rowID)>;

// Every chat row with its members, ordered by ROWID, so that merged chats are
// always visited in the same order.
std::map<std::int64_t, ChatInfo> readChats(const SQLiteDatabase& database) {
  using Row = SQLiteDatabase::Row;
  std::map<std::int64_t, ChatInfo> chats;
  database.query("SELECT ROWID, chat_identifier, display_name, style FROM chat", [&](const Row& row) {
    ChatInfo chat;
    chat.rowID = row.integerColumn(0);
    chat.identifier = row.textColumn(1).value_or("");
    chat.displayName = row.textColumn(2);
    if (chat.displayName && chat.displayName->empty()) chat.displayName.reset();
    chat.style = row.integerColumn(3);
    chats[chat.rowID] = std::move(chat);
  });
  database.query("SELECT chat_id, handle_id FROM chat_handle_join", [&](const Row& row) {
    const auto chat = chats.find(row.integerColumn(0));
    if (chat != chats.end()) chat->second.handleIDs.push_back(row.integerColumn(1));
  });
  return chats;
}

// Adds the rows of a counts statement to the chats they name.
void addCounts(const SQLiteDatabase& database, const std::string& statement, std::map<std::int64_t, ChatInfo>& chats) {
  database.query(statement, [&](const SQLiteDatabase::Row& row) {
    const auto chat = chats.find(row.integerColumn(0));
    if (chat == chats.end()) return;
    chat->second.count += static_cast<int>(row.integerColumn(1));
    chat->second.first = earlierDate(chat->second.first, row.integerColumn(2));
    chat->second.last = std::max(chat->second.last, row.integerColumn(3));
  });
}

// The id of the conversation a chat belongs to: its participants' keys, and
// for a group its name.
std::string mergeKey(const ChatInfo& chat, const HandleLookup& handle) {
  std::vector<std::string> identifiers;
  for (auto handleID : chat.handleIDs) {
    if (const Handle* member = handle(handleID)) identifiers.push_back(member->identifier);
  }
  if (identifiers.empty()) identifiers.push_back(chat.identifier);

  std::vector<std::string> keys;
  for (const auto& identifier : identifiers) keys.push_back(detail::participantKey(identifier));
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

  std::string key;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) key += ',';
    key += keys[i];
  }
  if (chat.style == kGroupStyle || keys.size() > 1) key.append("|").append(chat.displayName.value_or(""));
  return key;
}

// The conversation made of `list`, chats of one merge key in ROWID order.
Conversation mergedConversation(const std::string& mergeKey, const std::vector<const ChatInfo*>& list,
                                const HandleLookup& handle) {
  Conversation conversation;
  conversation.id = mergeKey;

  std::unordered_set<std::string> takenKeys;
  std::int64_t first = 0;
  std::int64_t last = 0;
  for (const ChatInfo* chat : list) {
    for (auto handleID : chat->handleIDs) {
      const Handle* member = handle(handleID);
      if (member != nullptr && takenKeys.insert(detail::participantKey(member->identifier)).second) {
        conversation.participants.push_back(*member);
      }
    }
    conversation.chatRowIDs.push_back(chat->rowID);
    if (!conversation.displayName && chat->displayName) conversation.displayName = chat->displayName;
    if (chat->style == kGroupStyle) conversation.isGroup = true;
    conversation.messageCount += chat->count;
    if (chat->first != 0 && (first == 0 || chat->first < first)) first = chat->first;
    if (chat->last != 0 && (last == 0 || chat->last > last)) last = chat->last;
  }
  if (conversation.participants.empty()) {
    // Negated in unsigned arithmetic: a chat ROWID of INT64_MIN (only a
    // damaged or forged database holds one) stays itself instead of overflowing.
    const auto placeholderID = static_cast<std::int64_t>(0u - static_cast<std::uint64_t>(list.front()->rowID));
    conversation.participants.push_back(Handle{placeholderID, list.front()->identifier, ""});
  }
  std::sort(conversation.chatRowIDs.begin(), conversation.chatRowIDs.end());
  if (conversation.participants.size() >= 2) conversation.isGroup = true;
  if (first != 0) conversation.firstMessageDate = detail::databaseDate(first);
  if (last != 0) conversation.lastMessageDate = detail::databaseDate(last);
  return conversation;
}

}  // namespace

std::vector<Conversation> MessagesLibrary::conversations() const {
  const HandleLookup handleLookup = [this](std::int64_t rowID) { return handle(rowID); };
  std::map<std::int64_t, ChatInfo> chats = readChats(*database_);
  addCounts(*database_, countsStatement(messageColumns_, hasRecoverableJoin_), chats);

  std::vector<std::string> mergeKeys;  // in order of first appearance
  std::unordered_map<std::string, std::vector<const ChatInfo*>> chatsByKey;
  for (const auto& [rowID, chat] : chats) {
    if (chat.count <= 0) continue;
    const std::string key = mergeKey(chat, handleLookup);
    auto& list = chatsByKey[key];
    if (list.empty()) mergeKeys.push_back(key);
    list.push_back(&chat);
  }

  std::vector<Conversation> result;
  result.reserve(mergeKeys.size());
  for (const auto& key : mergeKeys) result.push_back(mergedConversation(key, chatsByKey[key], handleLookup));

  std::stable_sort(result.begin(), result.end(), [](const Conversation& a, const Conversation& b) {
    if (!b.lastMessageDate) return a.lastMessageDate.has_value();
    return a.lastMessageDate && *a.lastMessageDate > *b.lastMessageDate;
  });
  return result;
}

std::optional<Conversation> MessagesLibrary::conversation(const std::string& id, ConversationTotals totals) const {
  const HandleLookup handleLookup = [this](std::int64_t rowID) { return handle(rowID); };
  std::map<std::int64_t, ChatInfo> chats = readChats(*database_);
  std::vector<std::int64_t> candidates;
  for (const auto& [rowID, chat] : chats) {
    if (mergeKey(chat, handleLookup) == id) candidates.push_back(rowID);
  }
  if (candidates.empty()) return std::nullopt;

  std::vector<const ChatInfo*> members;
  database_->query(countableChatsStatement(messageColumns_, hasRecoverableJoin_, detail::chatList(candidates)),
                   [&](const SQLiteDatabase::Row& row) { members.push_back(&chats.at(row.integerColumn(0))); });
  if (members.empty()) return std::nullopt;
  // The statement's order is the engine's; the listing visits chats by ROWID.
  std::sort(members.begin(), members.end(), [](const ChatInfo* a, const ChatInfo* b) { return a->rowID < b->rowID; });

  if (totals == ConversationTotals::counted) {
    std::vector<std::int64_t> memberIDs;
    for (const ChatInfo* chat : members) memberIDs.push_back(chat->rowID);
    addCounts(*database_, countsStatement(messageColumns_, hasRecoverableJoin_, detail::chatList(memberIDs)), chats);
  }
  return mergedConversation(id, members, handleLookup);
}

std::optional<std::string> MessagesLibrary::ownerIdentifier(const Conversation& in) const {
  if (!messageColumns_.contains("destination_caller_id")) return std::nullopt;
  const std::string statement =
      "SELECT m.destination_caller_id, COUNT(*) AS n FROM message m\n"
      "JOIN chat_message_join cmj ON cmj.message_id = m.ROWID\n"
      "WHERE cmj.chat_id IN (" +
      detail::chatList(in.chatRowIDs) +
      ") AND m.is_from_me = 1 AND m.destination_caller_id IS NOT NULL\n"
      "  AND m.destination_caller_id != ''\n"
      "GROUP BY m.destination_caller_id ORDER BY n DESC LIMIT 1";
  std::optional<std::string> owner;
  database_->query(statement, [&](const SQLiteDatabase::Row& row) { owner = row.textColumn(0); });
  return owner;
}

}  // namespace quorvel
