// Merging chat rows into conversations, counting what the transcript shows,
// and the owner's own address.
#include <gtest/gtest.h>

#include <limits>

#include "ExpectThrow.h"
#include "FixtureFolder.h"
#include "QuorvelKit/MessagesLibrary.h"
#include "QuorvelKit/SQLiteError.h"
#include "source/DatabaseValues.h"

namespace quorvel {
namespace {

using namespace testing;

// Returns the first conversation whose id matches, or nullptr when none does; the pointer points
// into list and is valid only while that vector lives unchanged.
const Conversation* byID(const std::vector<Conversation>& list, const std::string& id) {
  for (const auto& c : list) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

std::string ids(const std::vector<Conversation>& list) {
  std::string out;
  for (const auto& c : list) out += "[" + c.id + "]";
  return out;
}

// Phone numbers keep a leading plus and their digits while spaces, brackets and dashes fall away;
// addresses and names are lowercased, non-ASCII letters included; an empty id stays empty. Digits
// in other scripts pass through as given, with only the space dropped.
TEST(ParticipantKeyTest, Cases) {
  const std::pair<const char*, const char*> cases[] = {
      {"+1 (555) 123-4567", "+15551234567"},
      {"+15551234567", "+15551234567"},
      {"Jane.Doe@Example.COM", "jane.doe@example.com"},
      {"DHL", "dhl"},
      {"262966", "262966"},
      {"\xD9\xA1\xD9\xA2 3",
       "\xD9\xA1\xD9\xA2"
       "3"},  // Arabic-Indic digits are numbers too
      {"", ""},
      {"ÄBC", "äbc"},
  };
  // Each case reports its input on failure, so a broken case is named directly.
  for (const auto& [in, out] : cases) EXPECT_EQ(detail::participantKey(in), out) << in;
}

// A stored date whose magnitude is above 1e12 is read as nanoseconds, otherwise as seconds: 1e12
// stays 1e12 seconds, but 1e12 + 1 becomes 1000.000000001, and -2e12 becomes -2000 because only
// the magnitude decides.
TEST(DatabaseDateTest, SplitsSecondsAndNanosecondsOnMagnitude) {
  EXPECT_DOUBLE_EQ(detail::databaseDate(706020175298411392LL), 706020175.298411392);
  EXPECT_DOUBLE_EQ(detail::databaseDate(483400129), 483400129.0);
  EXPECT_DOUBLE_EQ(detail::databaseDate(1'000'000'000'000LL), 1e12);
  EXPECT_DOUBLE_EQ(detail::databaseDate(1'000'000'000'001LL), 1000.000000001);
  EXPECT_DOUBLE_EQ(detail::databaseDate(-2'000'000'000'000LL), -2000.0);
}

// Each test adds rows to f.db, calls f.close(), and only then opens a MessagesLibrary on
// f.folder().
class ConversationListingTest : public ::testing::Test {
 protected:
  // Builds a message row in a single chat, with its date at offset seconds from the fixture's
  // base, so an offset compares directly with FixtureFolder::instant(offset).
  MessageRow text(std::int64_t rowID, std::int64_t chat, std::int64_t handle, std::int64_t offset,
                  const char* body = "hello") {
    return MessageRow{.rowID = rowID, .text = body, .handleID = handle, .date = f.date(offset), .chatIDs = {chat}};
  }
  FixtureFolder f;
};

// Handles 1 and 2 write the same number differently and reach the same participant key, so chats
// 10 and 4 form one conversation. Its chat ROWIDs come out ascending, its first date is the
// smallest of 100, 50 and 300, and its count covers both chats.
TEST_F(ConversationListingTest, OnePersonOnTwoServicesMergesIntoOneConversation) {
  f.db.add(HandleRow{.rowID = 1, .id = "+1 (555) 123-4567", .service = "SMS"});
  f.db.add(HandleRow{.rowID = 2, .id = "+15551234567", .service = "iMessage"});
  f.db.add(ChatRow{.rowID = 10, .identifier = "+15551234567", .service = "SMS", .handleIDs = {1}});
  f.db.add(ChatRow{.rowID = 4, .identifier = "+15551234567", .handleIDs = {2}});
  f.db.add(text(1, 10, 1, 100));
  f.db.add(text(2, 4, 2, 50));
  f.db.add(text(3, 4, 2, 300));
  f.close();
  MessagesLibrary library(f.folder());
  const auto list = library.conversations();
  ASSERT_EQ(list.size(), 1u) << ids(list);
  const Conversation& c = list[0];
  EXPECT_EQ(c.id, "+15551234567");
  EXPECT_EQ(c.chatRowIDs, (std::vector<std::int64_t>{4, 10}));
  ASSERT_EQ(c.participants.size(), 1u);
  // Chats are visited in ROWID order, so chat 4's handle represents the person.
  EXPECT_EQ(c.participants[0], (Handle{2, "+15551234567", "iMessage"}));
  EXPECT_FALSE(c.isGroup);
  EXPECT_EQ(c.messageCount, 3);
  EXPECT_EQ(c.firstMessageDate, FixtureFolder::instant(50));
  EXPECT_EQ(c.lastMessageDate, FixtureFolder::instant(300));
  EXPECT_FALSE(c.displayName);
}

TEST_F(ConversationListingTest, GroupsMergeOnlyWithTheSameMembersAndName) {
  f.db.add(HandleRow{.rowID = 1, .id = "a@example.com"});
  f.db.add(HandleRow{.rowID = 2, .id = "B@example.com"});
  f.db.add(HandleRow{.rowID = 3, .id = "b@example.com", .service = "SMS"});
  f.db.add(ChatRow{.rowID = 1, .identifier = "chat1", .displayName = "Family", .style = 43, .handleIDs = {1, 2}});
  f.db.add(ChatRow{.rowID = 2, .identifier = "chat2", .displayName = "Family", .style = 43, .handleIDs = {3, 1}});
  f.db.add(ChatRow{.rowID = 3, .identifier = "chat3", .displayName = "Work", .style = 43, .handleIDs = {1, 2}});
  // Unnamed group: real databases store '' rather than NULL.
  f.db.add(ChatRow{.rowID = 4, .identifier = "chat4", .displayName = "", .style = 43, .handleIDs = {1, 2}});
  // A one-member chat with group style is a group of its own.
  f.db.add(ChatRow{.rowID = 5, .identifier = "chat5", .displayName = "Solo", .style = 43, .handleIDs = {1}});
  f.db.add(ChatRow{.rowID = 6, .identifier = "a@example.com", .handleIDs = {1}});
  for (int chat = 1; chat <= 6; ++chat) f.db.add(text(chat, chat, 1, chat * 10));
  f.close();
  MessagesLibrary library(f.folder());
  const auto list = library.conversations();
  ASSERT_EQ(list.size(), 5u) << ids(list);
  // Newest first.
  EXPECT_EQ(list[0].id, "a@example.com");
  // Message dates are chat * 10, so chat 6 (60) leads, then chat 5 and chat 4; Family's newest
  // date is 20, so it sorts last.
  EXPECT_EQ(list[1].id, "a@example.com|Solo");
  EXPECT_EQ(list[2].id, "a@example.com,b@example.com|");
  const auto* family = byID(list, "a@example.com,b@example.com|Family");
  ASSERT_TRUE(family);
  EXPECT_EQ(family->chatRowIDs, (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(family->participants,
            (std::vector<Handle>{{1, "a@example.com", "iMessage"}, {2, "B@example.com", "iMessage"}}));
  EXPECT_EQ(family->displayName, "Family");
  EXPECT_TRUE(family->isGroup);
  EXPECT_EQ(family->messageCount, 2);
  EXPECT_TRUE(byID(list, "a@example.com,b@example.com|Work"));
  // The empty stored name still ends the id in "|", yet it gives no displayName.
  EXPECT_FALSE(list[2].displayName);
  EXPECT_TRUE(list[1].isGroup);
  EXPECT_FALSE(list[0].isGroup);
}

// Of the rows added, 1, 3, 4, 5 and 7 count, so the count is 5. These are the text, the
// group-title item, the attributed body, the retracted row and the attachment. The blank text, the
// empty row and both associated rows count nothing. Chat 2 holds only associated rows, so it
// yields no conversation at all.
TEST_F(ConversationListingTest, CountsOnlyWhatTheTranscriptCanShow) {
  f.db.add(HandleRow{.rowID = 1, .id = "+15550000001"});
  f.db.add(ChatRow{.rowID = 1, .identifier = "+15550000001", .handleIDs = {1}});
  f.db.add(ChatRow{
      .rowID = 2, .identifier = "+15550000001x", .displayName = "Only tapbacks", .style = 43, .handleIDs = {1}});
  f.db.add(text(1, 1, 1, 0, "counted"));
  f.db.add(text(2, 1, 1, 1, "   "));  // blank text: not counted
  f.db.add(MessageRow{.rowID = 3, .handleID = 1, .date = f.date(2), .itemType = 2, .groupTitle = "x", .chatIDs = {1}});
  f.db.add(MessageRow{
      .rowID = 4, .attributedBody = std::string("\x04\x0b", 2), .handleID = 1, .date = f.date(3), .chatIDs = {1}});
  f.db.add(MessageRow{.rowID = 5, .handleID = 1, .date = f.date(4), .dateRetracted = f.date(5), .chatIDs = {1}});
  f.db.add(MessageRow{.rowID = 6, .handleID = 1, .date = f.date(6), .chatIDs = {1}});  // nothing at all
  f.db.add(MessageRow{.rowID = 7, .handleID = 1, .date = f.date(7), .chatIDs = {1}});
  f.db.add(AttachmentRow{.rowID = 1, .filename = "x", .messageIDs = {7}});
  f.db.add(MessageRow{.rowID = 8,
                      .text = "Loved",
                      .handleID = 1,
                      .date = f.date(8),
                      .associatedGUID = "p:0/A",
                      .associatedType = 2000,
                      .chatIDs = {1, 2}});
  f.db.add(MessageRow{.rowID = 9,
                      .text = "x",
                      .handleID = 1,
                      .date = f.date(9),
                      .associatedGUID = "A",
                      .associatedType = 3006,
                      .chatIDs = {2}});
  f.close();
  MessagesLibrary library(f.folder());
  const auto list = library.conversations();
  ASSERT_EQ(list.size(), 1u) << ids(list);
  EXPECT_EQ(list[0].messageCount, 5);
  // The last date is 7, not 8 or 9: rows that do not count do not move the dates either.
  EXPECT_EQ(list[0].lastMessageDate, FixtureFolder::instant(7));
}

// Chat 12 names handle 99, which does not exist, and chat 13 names no handle. Each still gets one
// participant whose ROWID is the negated chat ROWID, whose id is the chat identifier and whose
// service is empty.
TEST_F(ConversationListingTest, ChatWithoutKnownMembersGetsASubstituteParticipant) {
  f.db.add(ChatRow{.rowID = 12, .identifier = "+15559990000", .handleIDs = {99}});
  f.db.add(ChatRow{.rowID = 13, .identifier = "+15559990001"});
  f.db.add(text(1, 12, 99, 0));
  f.db.add(text(2, 13, 0, 0));
  f.close();
  MessagesLibrary library(f.folder());
  const auto list = library.conversations();
  ASSERT_EQ(list.size(), 2u);
  const auto* c = byID(list, "+15559990000");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->participants, (std::vector<Handle>{{-12, "+15559990000", ""}}));
  EXPECT_FALSE(c->isGroup);
}

// Only a forged or damaged database holds such ROWIDs; negating the smallest
// one must not overflow.
TEST_F(ConversationListingTest, SubstituteParticipantOfTheExtremeChatRowIDs) {
  // -kMin does not fit in int64_t, so the substitute for kMin keeps kMin itself, while kMax
  // becomes -kMax.
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  f.db.add(ChatRow{.rowID = kMin, .identifier = "min"});
  f.db.add(ChatRow{.rowID = kMax, .identifier = "max"});
  f.db.add(text(1, kMin, 0, 0));
  f.db.add(text(2, kMax, 0, 0));
  f.close();
  MessagesLibrary library(f.folder());
  const auto list = library.conversations();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(byID(list, "min")->participants, (std::vector<Handle>{{kMin, "min", ""}}));
  EXPECT_EQ(byID(list, "max")->participants, (std::vector<Handle>{{-kMax, "max", ""}}));
}

// A date of 0 counts as no date. Chat 1 holds only such a row, so it has neither date and sorts
// after chat 2, whose date lies a year before the base.
TEST_F(ConversationListingTest, UndatedRowsGiveNoDatesAndSortLast) {
  f.db.add(HandleRow{.rowID = 1, .id = "a@example.com"});
  f.db.add(HandleRow{.rowID = 2, .id = "b@example.com"});
  f.db.add(HandleRow{.rowID = 3, .id = "+15550000003", .service = "SMS"});
  f.db.add(HandleRow{.rowID = 4, .id = "+1 555 000 0003"});
  f.db.add(ChatRow{.rowID = 1, .identifier = "a@example.com", .handleIDs = {1}});
  f.db.add(ChatRow{.rowID = 2, .identifier = "b@example.com", .handleIDs = {2}});
  f.db.add(MessageRow{.rowID = 1, .text = "undated", .handleID = 1, .date = 0, .chatIDs = {1}});
  f.db.add(text(2, 2, 2, -86400 * 365));
  // One person on two services; one chat also holds an undated row, which must
  // not hide its real first date (the merged first date is 100, not 300).
  f.db.add(ChatRow{.rowID = 3, .identifier = "+15550000003", .service = "SMS", .handleIDs = {3}});
  // Handle 4 writes +15550000003 with spaces, so chats 3 and 4 merge into one conversation of 4
  // messages. The undated row is counted, but it sets neither the first nor the last date.
  f.db.add(ChatRow{.rowID = 4, .identifier = "+15550000003", .handleIDs = {4}});
  f.db.add(MessageRow{.rowID = 3, .text = "undated", .handleID = 3, .date = 0, .chatIDs = {3}});
  f.db.add(text(4, 3, 3, 100));
  f.db.add(text(5, 3, 3, 500));
  f.db.add(text(6, 4, 4, 300));
  f.close();
  MessagesLibrary library(f.folder());
  const auto list = library.conversations();
  ASSERT_EQ(list.size(), 3u) << ids(list);
  EXPECT_EQ(list[0].id, "+15550000003");
  EXPECT_EQ(list[0].messageCount, 4);
  EXPECT_EQ(list[0].firstMessageDate, FixtureFolder::instant(100));
  EXPECT_EQ(list[0].lastMessageDate, FixtureFolder::instant(500));
  EXPECT_EQ(list[1].id, "b@example.com");
  EXPECT_EQ(list[2].id, "a@example.com");
  EXPECT_FALSE(list[2].lastMessageDate);
  EXPECT_FALSE(list[2].firstMessageDate);
}

// The owner identifier is the destination caller ID used most often on sent messages.
TEST_F(ConversationListingTest, OwnerIdentifierIsTheMostUsedSentAddress) {
  f.db.add(HandleRow{.rowID = 1, .id = "a@example.com"});
  f.db.add(ChatRow{.rowID = 1, .identifier = "a@example.com", .handleIDs = {1}});
  // The empty caller ID at index 3 is passed over, and the row at index 4 is received, which
  // leaves two of each address.
  const char* callers[] = {"+15550001111", "me@example.com", "+15550001111", "", "+15550001111", "me@example.com"};
  for (int i = 0; i < 6; ++i) {
    f.db.add(MessageRow{.rowID = i + 1,
                        .text = "sent",
                        .handleID = 1,
                        .date = f.date(i),
                        .isFromMe = i != 4,
                        .destinationCallerID = std::string(callers[i]),
                        .chatIDs = {1}});
  }
  // Received messages do not count, however many there are.
  for (int i = 0; i < 5; ++i) {
    f.db.add(MessageRow{.rowID = 100 + i,
                        .text = "got",
                        .handleID = 1,
                        .date = f.date(100 + i),
                        .destinationCallerID = std::string("other@example.com"),
                        .chatIDs = {1}});
  }
  f.close();
  MessagesLibrary library(f.folder());
  const auto list = library.conversations();
  ASSERT_EQ(list.size(), 1u);
  // +15550001111 twice (the third is received), me@example.com twice: a tie, either may win.
  const auto owner = library.ownerIdentifier(list[0]);
  ASSERT_TRUE(owner);
  EXPECT_TRUE(*owner == "+15550001111" || *owner == "me@example.com") << *owner;
}

// A NULL handle id and a NULL service read as empty strings. Join rows with NULL ids link nothing,
// so message 2 still reaches only chat 2.
TEST_F(ConversationListingTest, NullsInChatAndHandleColumnsReadAsEmptyOrAbsent) {
  // Real tables declare handle.id NOT NULL; a damaged or hand-made file may not.
  f.db.exec(
      "DROP TABLE handle; CREATE TABLE handle (ROWID INTEGER PRIMARY KEY, id TEXT, service TEXT);"
      "INSERT INTO handle VALUES (1, NULL, NULL), (2, 'b@example.com', NULL);"
      "INSERT INTO chat (ROWID, guid) VALUES (1, 'g1'), (2, 'g2');"
      "INSERT INTO chat_handle_join VALUES (1, 1), (NULL, NULL), (2, 2);"
      "INSERT INTO message (ROWID, guid, text, date) VALUES (1, 'm1', 'x', 5), (2, 'm2', 'y', 6);"
      "INSERT INTO chat_message_join (chat_id, message_id) VALUES (1, 1), (2, 2), (NULL, 2);");
  f.close();
  MessagesLibrary library(f.folder());
  const auto list = library.conversations();
  ASSERT_EQ(list.size(), 2u) << ids(list);
  // Chat 2's message is dated 6 and chat 1's is dated 5, so chat 2 lists first.
  EXPECT_EQ(list[0].id, "b@example.com");
  EXPECT_EQ(list[0].participants, (std::vector<Handle>{{2, "b@example.com", ""}}));
  EXPECT_EQ(list[1].id, "");
  EXPECT_EQ(list[1].participants, (std::vector<Handle>{{1, "", ""}}));
  EXPECT_FALSE(list[1].isGroup);
  EXPECT_EQ(list[1].messageCount, 1);
}

// A legacy schema lacks the optional columns, yet the listing still works. A date as small as
// 483400129 is read as plain seconds.
TEST(ConversationListingLegacyTest, OldDatabaseListsWithoutOptionalColumns) {
  FixtureFolder f(SchemaKind::legacy);
  f.db.add(HandleRow{.rowID = 1, .id = "+15550000001"});
  f.db.add(ChatRow{.rowID = 1, .identifier = "+15550000001", .handleIDs = {1}});
  f.db.add(MessageRow{.rowID = 1, .text = "2016", .handleID = 1, .date = 483400129, .chatIDs = {1}});
  // Unsent without any other content: without date_retracted it cannot count.
  f.db.add(MessageRow{.rowID = 2, .handleID = 1, .date = 483400130, .chatIDs = {1}});
  f.close();
  MessagesLibrary library(f.folder());
  const auto list = library.conversations();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].messageCount, 1);
  EXPECT_EQ(list[0].firstMessageDate, 483400129.0);
  // Without the caller-ID column there is nothing to count, so no owner identifier is returned.
  EXPECT_EQ(library.ownerIdentifier(list[0]), std::nullopt);
}

// A required column that is gone makes conversations() throw an SQLiteError that names the column,
// rather than return a partial list.
TEST(ConversationListingErrorTest, AMissingColumnFailsTheWholeListing) {
  FixtureFolder f;
  f.db.exec("ALTER TABLE message DROP COLUMN item_type");
  f.close();
  MessagesLibrary library(f.folder());
  EXPECT_THROW_MSG(library.conversations(), SQLiteError, "no such column: m.item_type");
}

}  // namespace
}  // namespace quorvel
