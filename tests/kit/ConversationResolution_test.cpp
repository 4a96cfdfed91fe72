// Finding one conversation by its id without the full listing: the result must
// be the listing's own entry, whatever shape the chats behind it have.
#include <gtest/gtest.h>

#include <algorithm>

#include "FixtureFolder.h"
#include "QuorvelKit/MessagesLibrary.h"
#include "SeededRandom.h"

namespace quorvel {
namespace {

using namespace testing;

Conversation withoutTotals(Conversation conversation) {
  conversation.messageCount = 0;
  conversation.firstMessageDate.reset();
  conversation.lastMessageDate.reset();
  return conversation;
}

// Every entry of the listing, found by its id both ways, equals the entry.
void expectEveryEntryResolves(const MessagesLibrary& library, const std::string& context) {
  for (const Conversation& listed : library.conversations()) {
    const auto counted = library.conversation(listed.id, ConversationTotals::counted);
    ASSERT_TRUE(counted) << context << " id " << listed.id;
    EXPECT_EQ(*counted, listed) << context << " id " << listed.id;
    const auto uncounted = library.conversation(listed.id, ConversationTotals::uncounted);
    ASSERT_TRUE(uncounted) << context << " id " << listed.id;
    EXPECT_EQ(*uncounted, withoutTotals(listed)) << context << " id " << listed.id;
  }
}

MessageRow textRow(std::int64_t rowID, std::int64_t chat, std::int64_t handle, std::int64_t date,
                   const char* body = "hello") {
  return MessageRow{.rowID = rowID, .text = body, .handleID = handle, .date = date, .chatIDs = {chat}};
}

MessageRow tapbackRow(std::int64_t rowID, std::int64_t chat, std::int64_t handle, std::int64_t date) {
  return MessageRow{.rowID = rowID,
                    .text = "Liked",
                    .handleID = handle,
                    .date = date,
                    .associatedGUID = "p:0/X",
                    .associatedType = 2001,
                    .chatIDs = {chat}};
}

TEST(ConversationResolutionTest, EachShapeOfChatsResolvesToTheListingsEntry) {
  FixtureFolder f;
  // One person on two services, plus two chats of the same person that hold
  // nothing to show (only a tapback; nothing at all): they share the id but
  // are not part of the conversation.
  f.db.add(HandleRow{.rowID = 1, .id = "+1 (555) 000-0001", .service = "SMS"});
  f.db.add(HandleRow{.rowID = 2, .id = "+15550000001"});
  f.db.add(ChatRow{.rowID = 1, .identifier = "+15550000001", .service = "SMS", .handleIDs = {1}});
  f.db.add(ChatRow{.rowID = 2, .identifier = "+15550000001", .handleIDs = {2}});
  f.db.add(ChatRow{.rowID = 3, .identifier = "+15550000001", .handleIDs = {2}});
  f.db.add(ChatRow{.rowID = 4, .identifier = "+15550000001", .service = "SMS", .handleIDs = {1}});
  f.db.add(textRow(1, 2, 2, f.date(100)));
  f.db.add(textRow(2, 1, 1, f.date(50)));
  f.db.add(tapbackRow(3, 3, 2, f.date(900)));
  // A person whose only chat holds nothing countable.
  f.db.add(HandleRow{.rowID = 5, .id = "b@example.com"});
  f.db.add(ChatRow{.rowID = 5, .identifier = "b@example.com", .handleIDs = {5}});
  f.db.add(textRow(4, 5, 5, f.date(10), "   "));
  f.db.add(tapbackRow(5, 5, 5, f.date(11)));
  // A person whose only message was moved to Recently Deleted.
  f.db.add(HandleRow{.rowID = 6, .id = "c@example.com"});
  f.db.add(ChatRow{.rowID = 6, .identifier = "c@example.com", .handleIDs = {6}});
  f.db.add(MessageRow{.rowID = 6,
                      .text = "deleted",
                      .handleID = 6,
                      .date = f.date(20),
                      .recoverableChatIDs = {6},
                      .deleteDate = f.date(30)});
  // Groups of the same members: two named alike merge, a third name stays
  // apart, a fourth alike holds only a tapback, and unnamed ones merge only
  // with those that have something to show.
  f.db.add(HandleRow{.rowID = 7, .id = "d@example.com"});
  f.db.add(HandleRow{.rowID = 8, .id = "+15550000008"});
  f.db.add(ChatRow{.rowID = 7, .identifier = "chat7", .displayName = "Trip", .style = 43, .handleIDs = {7, 8}});
  f.db.add(ChatRow{.rowID = 8, .identifier = "chat8", .displayName = "Trip", .style = 43, .handleIDs = {8, 7}});
  f.db.add(ChatRow{.rowID = 9, .identifier = "chat9", .displayName = "Other", .style = 43, .handleIDs = {7, 8}});
  f.db.add(ChatRow{.rowID = 10, .identifier = "chat10", .displayName = "Trip", .style = 43, .handleIDs = {7, 8}});
  f.db.add(ChatRow{.rowID = 11, .identifier = "chat11", .displayName = "", .style = 43, .handleIDs = {7, 8}});
  f.db.add(ChatRow{.rowID = 12, .identifier = "chat12", .style = 43, .handleIDs = {8, 7}});
  f.db.add(textRow(7, 8, 7, f.date(300)));
  f.db.add(textRow(8, 7, 8, f.date(200)));
  f.db.add(
      MessageRow{.rowID = 9, .handleID = 8, .date = f.date(400), .itemType = 2, .groupTitle = "Other", .chatIDs = {9}});
  f.db.add(tapbackRow(10, 10, 7, f.date(500)));
  f.db.add(textRow(11, 12, 7, f.date(600)));
  // A one-member group, a chat of unknown members and an undated chat.
  f.db.add(ChatRow{.rowID = 13, .identifier = "chat13", .displayName = "Solo", .style = 43, .handleIDs = {7}});
  f.db.add(textRow(12, 13, 7, f.date(700)));
  f.db.add(ChatRow{.rowID = 14, .identifier = "+15559990000", .handleIDs = {99}});
  f.db.add(MessageRow{.rowID = 13, .handleID = 99, .date = f.date(800), .chatIDs = {14}});
  f.db.add(AttachmentRow{.rowID = 1, .filename = "x", .messageIDs = {13}});
  f.db.add(HandleRow{.rowID = 15, .id = "e@example.com"});
  f.db.add(ChatRow{.rowID = 15, .identifier = "e@example.com", .handleIDs = {15}});
  f.db.add(textRow(14, 15, 15, 0));
  f.close();

  MessagesLibrary library(f.folder());
  const auto list = library.conversations();
  // The fixture has the shapes it names.
  std::map<std::string, std::vector<std::int64_t>> chatsByID;
  for (const auto& listed : list) chatsByID[listed.id] = listed.chatRowIDs;
  const std::map<std::string, std::vector<std::int64_t>> expected = {
      {"+15550000001", {1, 2}},
      {"c@example.com", {6}},
      {"+15550000008,d@example.com|Trip", {7, 8}},
      {"+15550000008,d@example.com|Other", {9}},
      {"+15550000008,d@example.com|", {12}},
      {"d@example.com|Solo", {13}},
      {"+15559990000", {14}},
      {"e@example.com", {15}},
  };
  ASSERT_EQ(chatsByID, expected);

  expectEveryEntryResolves(library, "shapes");
  for (const char* unlisted : {"b@example.com", "nobody", "", "+15550000008,d@example.com"}) {
    EXPECT_FALSE(library.conversation(unlisted, ConversationTotals::counted)) << unlisted;
    EXPECT_FALSE(library.conversation(unlisted, ConversationTotals::uncounted)) << unlisted;
  }
}

// Random folders over a few people with several spellings of their
// addresses, chats that overlap in members and names, and messages of every
// kind the listing counts or leaves out.
void writeRandomFolder(FixtureFolder& f, std::uint64_t seed) {
  fixtures::SeededRandom random(seed);
  f.db.begin();
  const char* const spellings[][3] = {
      {"+15550000001", "+1 (555) 000-0001", "15550000001"},
      {"a@example.com", "A@Example.com", "a@example.com"},
      {"+15550000003", "+1 555 000 0003", "+15550000003"},
      {"b@example.com", "b@example.com", "B@EXAMPLE.COM"},
      {"DHL", "dhl", "Dhl"},
  };
  std::int64_t handleID = 0;
  const char* const services[] = {"iMessage", "SMS", "RCS"};  // one handle row per address and service
  for (const auto& person : spellings) {
    for (int i = 0; i < 3; ++i) f.db.add(HandleRow{.rowID = ++handleID, .id = person[i], .service = services[i]});
  }
  const std::optional<std::string> names[] = {std::nullopt, std::string(), std::string("Trip"), std::string("Work")};
  std::int64_t messageID = 0;
  std::int64_t attachmentID = 0;
  for (std::int64_t chat = 1; chat <= 30; ++chat) {
    std::vector<std::int64_t> members;
    const auto memberCount = random.below(4);  // 0 leaves the chat without known members
    for (std::uint64_t i = 0; i < memberCount; ++i) {
      members.push_back(static_cast<std::int64_t>(random.below(static_cast<std::uint64_t>(handleID))) + 1);
    }
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    if (random.chance(0.1)) members.push_back(1000 + chat);  // a handle that does not exist
    const bool group = random.chance(0.3);
    f.db.add(ChatRow{.rowID = chat,
                     .identifier = "chat" + std::to_string(random.below(5)),
                     .displayName = names[random.below(4)],
                     .style = group ? 43 : 45,
                     .handleIDs = members});
    const auto messageCount = random.below(5);
    for (std::uint64_t i = 0; i < messageCount; ++i) {
      const std::int64_t id = ++messageID;
      const std::int64_t date = random.chance(0.1) ? 0 : f.date(static_cast<std::int64_t>(random.below(100000)));
      MessageRow row{.rowID = id, .handleID = 1, .date = date, .chatIDs = {chat}};
      switch (random.below(8)) {
        case 0: row.text = "text"; break;
        case 1: row.text = " \n "; break;
        case 2:
          row.text = "Loved";
          row.associatedType = 2000 + static_cast<std::int64_t>(random.below(1007));
          break;
        case 3: row.itemType = 1 + static_cast<std::int64_t>(random.below(7)); break;
        case 4: f.db.add(AttachmentRow{.rowID = ++attachmentID, .filename = "x", .messageIDs = {id}}); break;
        case 5: row.dateRetracted = f.date(5); break;
        case 6:
          row.text = "deleted";
          row.chatIDs = {};
          row.recoverableChatIDs = {chat};
          row.deleteDate = f.date(7);
          break;
        default: break;  // nothing to show
      }
      f.db.add(row);
    }
  }
  f.db.commit();
  f.close();
}

TEST(ConversationResolutionTest, RandomFoldersResolveEveryIdToTheListingsEntry) {
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    FixtureFolder f;
    writeRandomFolder(f, seed);
    MessagesLibrary library(f.folder());
    ASSERT_FALSE(library.conversations().empty()) << seed;
    expectEveryEntryResolves(library, "seed " + std::to_string(seed));
  }
}

}  // namespace
}  // namespace quorvel
