// Loading one conversation: text sources and clean-up, events, tapbacks,
// edits and unsends, the date range and the skipped count.
#include <gtest/gtest.h>

#include <climits>
#include <map>

#include "ExpectThrow.h"
#include "FixtureFolder.h"
#include "QuorvelKit/MessagesLibrary.h"
#include "QuorvelKit/SQLiteError.h"

namespace quorvel {
namespace {

using namespace testing;

// Row IDs shared by every test here: the friend's and the other person's handle rows, and the
// group chat that each helper-built row joins unless a test changes it.
constexpr std::int64_t kFriend = 1;
constexpr std::int64_t kOther = 2;
constexpr std::int64_t kChat = 1;

// The constructor adds two handles, the group chat (row 1, both handles) and a one-to-one chat
// (row 2, the other handle only). This lets a test put a row in a chat that the loaded
// conversation does not contain.
class MessageLoadingTest : public ::testing::Test {
 protected:
  // The schema parameter lets the legacy subclass reuse exactly these rows on the older schema.
  explicit MessageLoadingTest(SchemaKind schema = SchemaKind::current) : f(schema) {
    f.db.add(HandleRow{.rowID = kFriend, .id = "+15551230001"});
    f.db.add(HandleRow{.rowID = kOther, .id = "other@example.com"});
    f.db.add(ChatRow{
        .rowID = kChat, .identifier = "chat1", .displayName = "G", .style = 43, .handleIDs = {kFriend, kOther}});
    f.db.add(ChatRow{.rowID = 2, .identifier = "other@example.com", .handleIDs = {kOther}});
  }

  // Builds a row from the friend in the group chat, dated by offset through f.date. Its guid is
  // "GUID-<rowID>", so a tapback can target it by that string. Passing nullopt for text leaves the
  // text column empty of any value.
  MessageRow message(std::int64_t rowID, std::int64_t offset, std::optional<std::string> text = "hi") {
    return MessageRow{.rowID = rowID,
                      .guid = guid(rowID),
                      .text = std::move(text),
                      .handleID = kFriend,
                      .date = f.date(offset),
                      .chatIDs = {kChat}};
  }
  // Builds a tapback row: associatedGUID names the target and associatedType picks the reaction,
  // with 2000s adding and 3000s removing in the tests below. Its text is "tapback", so a row that
  // is not taken as a reaction still has something to show.
  MessageRow tapback(std::int64_t rowID, std::int64_t offset, std::int64_t type, std::string target,
                     std::int64_t handle = kFriend, bool fromMe = false) {
    return MessageRow{.rowID = rowID,
                      .guid = guid(rowID),
                      .text = "tapback",
                      .handleID = handle,
                      .date = f.date(offset),
                      .isFromMe = fromMe,
                      .associatedGUID = std::move(target),
                      .associatedType = type,
                      .chatIDs = {kChat}};
  }
  // For example, guid(12) gives "GUID-12", which is what the tapback targets below spell out.
  static std::string guid(std::int64_t rowID) { return "GUID-" + std::to_string(rowID); }

  // Finds the listed conversation made of exactly that one chat. When none matches, it records a
  // failure and returns a default Conversation, so the test goes on and fails at its own
  // assertions.
  Conversation chatConversation(const MessagesLibrary& library, std::int64_t chat = kChat) {
    for (const auto& c : library.conversations()) {
      if (c.chatRowIDs == std::vector<std::int64_t>{chat}) return c;
    }
    ADD_FAILURE() << "conversation of chat " << chat << " not listed";
    return {};
  }

  // Closes the fixture, then opens a new library on the folder. The library is kept in the member,
  // so a test can call load again on the same library, as the date range test does.
  MessageLoad load(std::optional<Instant> from = std::nullopt, std::optional<Instant> to = std::nullopt) {
    f.close();
    library = std::make_unique<MessagesLibrary>(f.folder());
    return library->load(chatConversation(*library), from, to);
  }

  FixtureFolder f;
  std::unique_ptr<MessagesLibrary> library;
};

// Five rows give four messages. Row 1 is trimmed. Row 2 has no text and takes its archived body.
// Row 3's empty column falls back to the body, and the placeholder is removed from it. Row 4's
// blank column cleans to nothing and is skipped. Row 5 loses both of its special characters.
TEST_F(MessageLoadingTest, TextComesFromTheColumnOrTheArchivedBodyAndIsCleanedUp) {
  f.db.add(message(1, 1, "  Hello there \n"));
  auto archived = message(2, 2, std::nullopt);
  archived.attributedBody = fixtures::archivedAttributedString("From the archive");
  f.db.add(archived);
  auto emptyColumn = message(3, 3, "");
  emptyColumn.attributedBody = fixtures::archivedAttributedString(
      "\xEF\xBF\xBC"
      "after placeholder");
  f.db.add(emptyColumn);
  auto blankColumn = message(4, 4, "   ");  // blank text is used as is, so the body is not consulted
  blankColumn.attributedBody = fixtures::archivedAttributedString("never read");
  f.db.add(blankColumn);
  // Row 5: only "a" and "b" survive cleaning, giving the fourth message.
  f.db.add(message(5, 5,
                   "a\xEF\xBF\xBD"
                   "b\xEF\xBF\xBC"));
  const auto result = load();
  ASSERT_EQ(result.messages.size(), 4u);
  EXPECT_EQ(result.messages[0].text, "Hello there");
  EXPECT_EQ(result.messages[1].text, "From the archive");
  EXPECT_EQ(result.messages[2].text, "after placeholder");
  EXPECT_EQ(result.messages[3].text, "ab");
  // The one skipped row is row 4, whose blank text was kept and then cleaned to nothing.
  EXPECT_EQ(result.skippedRows, 1);
}

// Rows 1 and 2 hold only the placeholder. Row 1 has two attachments, so it is kept with no text;
// row 2 has none and is skipped. Row 3 has no text but a retraction date, so it is kept as an
// unsent message.
TEST_F(MessageLoadingTest, PlaceholderOnlyTextKeepsTheAttachmentOrIsSkipped) {
  f.db.add(message(1, 1, "\xEF\xBF\xBC"));
  f.db.add(message(2, 2, "\xEF\xBF\xBC"));
  f.db.add(AttachmentRow{
      .rowID = 1, .filename = "Attachments/ab/photo.jpeg", .transferName = "photo.jpeg", .messageIDs = {1}});
  // No stored location: no file, but every other column is still read.
  f.db.add(AttachmentRow{.rowID = 2,
                         .filename = std::nullopt,
                         .transferName = "clip.mov",
                         .mimeType = "video/quicktime",
                         .uti = "com.apple.quicktime-movie",
                         .totalBytes = 1234,
                         .messageIDs = {1}});
  auto unsent = message(3, 3, std::nullopt);
  unsent.dateRetracted = f.date(4);
  f.db.add(unsent);
  const auto result = load();
  ASSERT_EQ(result.messages.size(), 2u);
  EXPECT_EQ(result.messages[0].id, 1);
  // Text that cleans to nothing is absent, not an empty string.
  EXPECT_FALSE(result.messages[0].text);
  ASSERT_EQ(result.messages[0].attachments.size(), 2u);
  // The second attachment keeps its stored columns in order: row ID, no file, transfer name, MIME
  // type, type identifier and size.
  EXPECT_EQ(result.messages[0].attachments[1],
            (Attachment{2, std::nullopt, "clip.mov", "video/quicktime", "com.apple.quicktime-movie", 1234}));
  EXPECT_EQ(result.messages[1].id, 3);
  EXPECT_FALSE(result.messages[1].text);
  EXPECT_EQ(result.messages[1].retractedDate, FixtureFolder::instant(4));
  EXPECT_EQ(result.skippedRows, 1);
  EXPECT_EQ(result.attachmentCount, 2);
  // Neither attachment counts as available: this test creates no file in the folder, and the
  // second stores no location at all.
  EXPECT_EQ(result.unavailableAttachmentCount, 2);
}

// Row 1 checks the column mapping. Row 2 is from the owner and has no service. Row 3 names handle
// 77, which has no handle row.
TEST_F(MessageLoadingTest, MessageFieldsAreFilledFromTheRow) {
  auto row = message(1, 10, "Edited text");
  row.dateEdited = f.date(20);
  row.isAudioMessage = true;
  row.service = "SMS";
  f.db.add(row);
  auto mine = message(2, 11, "mine");
  mine.isFromMe = true;
  mine.service = std::nullopt;
  f.db.add(mine);
  auto stranger = message(3, 12, "who?");
  stranger.handleID = 77;
  f.db.add(stranger);
  const auto result = load();
  ASSERT_EQ(result.messages.size(), 3u);
  const Message& m = result.messages[0];
  EXPECT_EQ(m.id, 1);
  EXPECT_EQ(m.guid, "GUID-1");
  EXPECT_EQ(m.date, FixtureFolder::instant(10));
  EXPECT_FALSE(m.isFromMe);
  // The sender handle carries the service of its own handle row, not the message's "SMS".
  EXPECT_EQ(m.senderHandle, (Handle{kFriend, "+15551230001", "iMessage"}));
  EXPECT_EQ(m.service, "SMS");
  EXPECT_EQ(m.editedDate, FixtureFolder::instant(20));
  EXPECT_FALSE(m.retractedDate);
  EXPECT_TRUE(m.isAudioMessage);
  EXPECT_EQ(m.kind, Message::Kind::normal());
  // A row from the owner gets no sender handle, and its missing service reads as an empty string.
  EXPECT_FALSE(result.messages[1].senderHandle);
  EXPECT_EQ(result.messages[1].service, "");
  // A handle ID with no handle row leaves the sender empty instead of failing the load.
  EXPECT_FALSE(result.messages[2].senderHandle);
}

// Each case becomes one row with the given item type and action. The sentences show how people are
// named: the handle identifier, "You" when the row is from the owner, and "Someone" or "a
// participant" for handle IDs 99 and 98, which have no row.
TEST_F(MessageLoadingTest, GroupEventsBecomeSentences) {
  struct Case {
    std::int64_t itemType, action, handle, other;
    bool fromMe;
    std::optional<std::string> title;
    const char* sentence;
  };
  // For type 2, an empty title still gives a quoted name, while an absent title gives the removal
  // sentence. For type 3, action 1 is the photo change and action 0 is leaving.
  const Case cases[] = {
      {1, 0, kFriend, kOther, false, {}, "+15551230001 added other@example.com to the conversation"},
      {1, 1, kFriend, kOther, false, {}, "+15551230001 removed other@example.com from the conversation"},
      {1, 0, 99, 98, false, {}, "Someone added a participant to the conversation"},
      {2, 0, 0, 0, true, "Trip \xF0\x9F\x8C\xB4", "You named the conversation \u201CTrip \xF0\x9F\x8C\xB4\u201D"},
      {2, 0, kFriend, 0, false, "", "+15551230001 named the conversation \u201C\u201D"},
      {2, 0, kFriend, 0, false, {}, "+15551230001 removed the conversation name"},
      {3, 1, kOther, 0, false, {}, "other@example.com changed the group photo"},
      {3, 0, 0, 0, true, {}, "You left the conversation"},
      {4, 0, kFriend, kOther, false, {}, "+15551230001 \u2014 location sharing notice"},
      {5, 0, 0, 0, true, {}, "You kept an audio message"},
      {6, 0, 99, 0, false, {}, "Someone \u2014 FaceTime or SharePlay activity"},
  };
  // The row ID also serves as the date offset, so the loaded order matches the order of the cases.
  std::int64_t rowID = 1;
  for (const auto& c : cases) {
    f.db.add(MessageRow{.rowID = rowID,
                        .handleID = c.handle,
                        .date = f.date(rowID),
                        .isFromMe = c.fromMe,
                        .itemType = c.itemType,
                        .groupTitle = c.title,
                        .groupActionType = c.action,
                        .otherHandle = c.other,
                        .chatIDs = {kChat}});
    ++rowID;
  }
  // An unknown item type without content has nothing to show.
  f.db.add(MessageRow{.rowID = rowID, .handleID = kFriend, .date = f.date(rowID), .itemType = 7, .chatIDs = {kChat}});
  const auto result = load();
  // Twelve rows are stored and eleven messages expected: one for each case.
  ASSERT_EQ(result.messages.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(result.messages[i].kind, Message::Kind::event(cases[i].sentence)) << i;
  }
  EXPECT_EQ(result.skippedRows, 1);
}

TEST_F(MessageLoadingTest, TapbacksReplaceAndRemoveTheSamePersonsReactions) {
  f.db.add(message(1, 0));
  f.db.add(tapback(2, 1, 2000, "p:0/GUID-1"));         // Loved
  f.db.add(tapback(3, 2, 2001, "p:0/GUID-1"));         // Liked replaces Loved
  f.db.add(tapback(4, 3, 2003, "bp:GUID-1", kOther));  // another person laughs
  f.db.add(tapback(5, 4, 2004, "GUID-1", 0, true));    // the owner emphasizes
  f.db.add(tapback(6, 5, 3001, "p:0/GUID-1"));         // friend removes Liked
  // Row 6's 3001 removes the friend's Liked, which had already replaced Loved, so none of the
  // friend's reactions remain. The three target spellings ("p:0/", "bp:" and bare) all reach
  // GUID-1.
  const auto result = load();
  ASSERT_EQ(result.messages.size(), 1u);
  const auto& reactions = result.messages[0].reactions;
  ASSERT_EQ(reactions.size(), 2u);
  EXPECT_EQ(reactions[0].kind, ReactionKind::laughed);
  // The reaction carries the tapback row's own date, here offset 3.
  EXPECT_EQ(reactions[0].senderHandle->identifier, "other@example.com");
  EXPECT_EQ(reactions[0].date, FixtureFolder::instant(3));
  EXPECT_EQ(reactions[1].kind, ReactionKind::emphasized);
  EXPECT_TRUE(reactions[1].isFromMe);
  EXPECT_FALSE(reactions[1].senderHandle);
  EXPECT_EQ(result.skippedRows, 0);
}

// Type 2006 adds one reaction per emoji instead of replacing the last one. A 3006 removes only the
// reaction with its matching emoji. The Loved row adds a separate reaction.
TEST_F(MessageLoadingTest, EmojiReactionsAccumulateAndAreRemovedOneByOne) {
  f.db.add(message(1, 0));
  auto thumbs = tapback(2, 1, 2006, "p:0/GUID-1");
  thumbs.emoji = "\xF0\x9F\x91\x8D";
  auto skull = tapback(3, 2, 2006, "p:0/GUID-1");
  skull.emoji = "\xF0\x9F\x92\x80";
  auto removeThumbs = tapback(4, 3, 3006, "p:0/GUID-1");
  removeThumbs.emoji = "\xF0\x9F\x91\x8D";
  f.db.add(thumbs);
  f.db.add(skull);
  f.db.add(tapback(5, 4, 2000, "p:0/GUID-1"));  // Loved: leaves the emoji reactions alone
  f.db.add(removeThumbs);
  const auto result = load();
  const auto& reactions = result.messages.at(0).reactions;
  // What remains is the skull (row 3), then Loved (row 5); the thumbs reaction is gone.
  ASSERT_EQ(reactions.size(), 2u);
  EXPECT_EQ(reactions[0].kind, ReactionKind::emoji);
  EXPECT_EQ(reactions[0].emoji, "\xF0\x9F\x92\x80");
  EXPECT_EQ(reactions[1].kind, ReactionKind::loved);
}

// Only rows 1 and 9 become messages. Every tapback here fails to find a target, or is not read as
// a reaction, and is dropped silently. The skip count goes up only for rows with no date or
// nothing to show.
TEST_F(MessageLoadingTest, TapbacksThatCannotBePlacedAreIgnoredNotSkipped) {
  f.db.add(message(1, 0));
  auto elsewhere = message(2, 1);
  elsewhere.chatIDs = {2};
  f.db.add(elsewhere);
  f.db.add(tapback(3, 2, 2000, "p:0/GUID-2"));  // target in another conversation
  f.db.add(tapback(4, 3, 2000, "p:0/GUID-9"));  // target later in the order
  // Row 9 is dated at offset 4, after row 4 at offset 3, so row 4's target is not yet known when
  // row 4 is read.
  f.db.add(message(9, 4));
  f.db.add(tapback(5, 5, 2007, "p:0/GUID-1"));  // sticker tapback: not a kind
  // A sticker removal (3007) lies outside the tapback range: an ordinary row,
  // here with nothing to show.
  auto stickerRemoval = tapback(6, 6, 3007, "p:0/GUID-1");
  stickerRemoval.text = std::nullopt;
  f.db.add(stickerRemoval);
  // Type 2000 with no target GUID: it is read as a tapback that points nowhere, so it is dropped
  // without being counted.
  auto noTarget = tapback(7, 7, 2000, "");
  noTarget.associatedGUID = std::nullopt;
  f.db.add(noTarget);
  // The offset puts this row before row 1 at offset 0, so its target has not been seen yet.
  f.db.add(tapback(8, 0 - 1000000, 2000, "p:0/GUID-1"));  // earlier than its target: not yet known
  auto undated = tapback(10, 0, 2000, "p:0/GUID-1");
  // A stored date of 0 counts as undated, so the row is skipped rather than placed.
  undated.date = 0;
  f.db.add(undated);
  const auto result = load();
  ASSERT_EQ(result.messages.size(), 2u);
  EXPECT_TRUE(result.messages[0].reactions.empty());
  EXPECT_TRUE(result.messages[1].reactions.empty());
  // The undated tapback and the empty sticker removal count as skipped.
  EXPECT_EQ(result.skippedRows, 2);
}

TEST_F(MessageLoadingTest, TextAfterANulIsKeptAndTheNulShownAsAReplacementCharacter) {
  using namespace std::string_literals;
  const std::string shown = "\xEF\xBF\xBD";
  // The cases show that cleaning runs before NULs are replaced. A stored replacement character is
  // removed, while the one a NUL becomes stays. Trailing blanks after a NUL are trimmed. A lone
  // NUL is not blank, so its row is kept.
  const struct {
    std::string stored;
    std::optional<std::string> text;
  } cases[] = {
      {"visible\0HIDDEN"s, "visible" + shown + "HIDDEN"},
      {"\0leading"s, shown + "leading"},
      {"  trailing\0  "s, "trailing" + shown},
      // A stored U+FFFD is still cleaned away; the NUL beside it is not.
      {"a\xEF\xBF\xBD\0b"s, "a" + shown + "b"},
      {"\0"s, shown},
  };
  // The counter is incremented before each use, so the text rows are 1 to 5, the event is 6 and
  // the message from handle 3 is 7.
  std::int64_t rowID = 0;
  for (const auto& c : cases) {
    ++rowID;
    f.db.add(message(rowID, rowID, c.stored));
  }
  ++rowID;
  // Row 6 is a group title event from the friend whose title holds a NUL.
  auto event = message(rowID, rowID, std::nullopt);
  event.itemType = 2;
  event.groupTitle = "Trip\0 to Rome"s;
  f.db.add(event);
  // Handle 3's identifier holds a NUL, so the sender's name must show it too.
  f.db.add(HandleRow{.rowID = 3, .id = "+1555\0 9990000"s});
  ++rowID;
  auto fromThree = message(rowID, rowID, "hi");
  fromThree.handleID = 3;
  f.db.add(fromThree);
  // The attachment belongs to row 7. Its path and its transfer name both hold a NUL.
  f.db.add(AttachmentRow{.rowID = 1,
                         .filename = "Attachments/ab/a.jpeg\0/../../secret"s,
                         .transferName = "a.jpeg\0.exe"s,
                         .messageIDs = {rowID}});
  // The file before the NUL does exist, so the missing fileURL below comes from the NUL alone.
  f.attachmentFile("ab/a.jpeg");

  const auto result = load();
  // Five text rows, plus the event row and the message from handle 3.
  ASSERT_EQ(result.messages.size(), std::size(cases) + 2);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(result.messages[i].text, cases[i].text) << i;
  }
  // messages[5] is row 6, the renaming event.
  EXPECT_EQ(result.messages[5].kind.eventText,
            "+15551230001 named the conversation \u201CTrip" + shown + " to Rome\u201D");
  const Message& last = result.messages[6];
  ASSERT_TRUE(last.senderHandle);
  EXPECT_EQ(last.senderHandle->identifier, "+1555" + shown + " 9990000");
  ASSERT_EQ(last.attachments.size(), 1u);
  // A stored path with a NUL names no file: the system would read only the part before it.
  EXPECT_FALSE(last.attachments[0].fileURL);
  EXPECT_EQ(last.attachments[0].transferName, "a.jpeg" + shown + ".exe");
}

TEST_F(MessageLoadingTest, DatesFarOutsideTheMessagesEraConvertWithoutOverflow) {
  // Stored magnitudes up to 999,999,999,999 read as seconds. Larger ones read as nanoseconds, so
  // -1,000,000,000,001 becomes -1000.000000001. Both ends of int64 convert without overflow.
  const struct {
    std::int64_t stored;
    Instant instant;
  } cases[] = {
      {-999'999'999'999LL, -999'999'999'999.0},  // seconds: some 29,700 years back
      {999'999'999'999LL, 999'999'999'999.0},   {-1'000'000'000'001LL, -1000.000000001},  // nanoseconds from here on
      {INT64_MIN, -9223372036.854775808},       {INT64_MAX, 9223372036.854775807},
  };
  std::int64_t rowID = 0;
  for (const auto& c : cases) {
    ++rowID;
    // The date is set after building, and dateEdited takes the same value, so both date columns go
    // through the conversion.
    auto row = message(rowID, 0);
    row.date = c.stored;
    row.dateEdited = c.stored;
    f.db.add(row);
  }
  const auto result = load();
  ASSERT_EQ(result.messages.size(), std::size(cases));
  // Keyed by ID, so the check does not depend on the order in which these extreme dates sort.
  std::map<std::int64_t, Instant> dates;
  for (const auto& m : result.messages) {
    dates[m.id] = m.date;
    EXPECT_EQ(m.editedDate, m.date);
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_DOUBLE_EQ(dates.at(static_cast<std::int64_t>(i) + 1), cases[i].instant) << cases[i].stored;
  }
}

// The range runs from 100 to 199 and includes both ends. Row 2 at 100 is inside; row 1 at 0 and
// row 3 at 200 are outside. A tapback is kept when its target is inside, whatever its own date.
TEST_F(MessageLoadingTest, DateRangeIsInclusiveAndAppliesToTargetsNotTapbacks) {
  f.db.add(message(1, 0));
  f.db.add(message(2, 100));
  f.db.add(message(3, 200));
  f.db.add(tapback(4, 150, 2000, "p:0/GUID-1"));  // target before the range
  f.db.add(tapback(5, 500, 2001, "p:0/GUID-2"));  // tapback after the range, target inside
  auto undated = message(6, 0);
  undated.date = 0;
  // The undated row is the one counted as skipped; the rows the range leaves out are not counted.
  f.db.add(undated);
  const auto result = load(FixtureFolder::instant(100), FixtureFolder::instant(199));
  ASSERT_EQ(result.messages.size(), 1u);
  EXPECT_EQ(result.messages[0].id, 2);
  ASSERT_EQ(result.messages[0].reactions.size(), 1u);
  EXPECT_EQ(result.messages[0].reactions[0].kind, ReactionKind::liked);
  EXPECT_EQ(result.skippedRows, 1);  // dropped by the range: not counted
  // The same library is queried again with a range of the single instant 200, which returns row 3
  // alone.
  const auto exact =
      library->load(chatConversation(*library), FixtureFolder::instant(200), FixtureFolder::instant(200));
  ASSERT_EQ(exact.messages.size(), 1u);
  EXPECT_EQ(exact.messages[0].id, 3);
}

// Chat 3 repeats chat 1's identifier, so the listing merges the two into one conversation. The
// message joined to both chats appears once, and its attachments appear once, ordered by row ID: 5
// before 8, although 8 was added first.
TEST_F(MessageLoadingTest, AMessageInTwoMergedChatsAppearsOnceWithItsAttachmentsOnce) {
  f.db.add(ChatRow{.rowID = 3,
                   .identifier = "chat1",
                   .displayName = "G",
                   .style = 43,
                   .service = "SMS",
                   .handleIDs = {kFriend, kOther}});
  auto both = message(1, 0);
  both.chatIDs = {kChat, 3};
  f.db.add(both);
  f.db.add(AttachmentRow{.rowID = 8, .filename = "Attachments/b", .messageIDs = {1}});
  f.db.add(AttachmentRow{.rowID = 5, .filename = "Attachments/a", .messageIDs = {1}});
  f.close();
  MessagesLibrary lib(f.folder());
  const auto list = lib.conversations();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].chatRowIDs, (std::vector<std::int64_t>{1, 3}));
  const auto result = lib.load(list[0]);
  ASSERT_EQ(result.messages.size(), 1u);
  ASSERT_EQ(result.messages[0].attachments.size(), 2u);
  EXPECT_EQ(result.messages[0].attachments[0].rowID, 5);
  EXPECT_EQ(result.messages[0].attachments[1].rowID, 8);
  // messages() and a second load give the same list, so repeated reads do not duplicate or reorder
  // anything.
  EXPECT_EQ(lib.messages(list[0]), result.messages);
  EXPECT_EQ(lib.load(list[0]).messages, result.messages);
}

// Row 1 has NULL in each optional column and must still load. Row 2 has a NULL date and is
// skipped. The attachment has only its guid columns set.
TEST_F(MessageLoadingTest, NullsInEveryColumnReadDoNotBreakTheLoad) {
  f.db.exec(
      "INSERT INTO message (ROWID, guid, text, attributedBody, handle_id, service, date, is_from_me, item_type,"
      " group_title, group_action_type, other_handle, associated_message_guid, associated_message_type,"
      " associated_message_emoji, date_edited, date_retracted, is_audio_message)"
      " VALUES (1, 'N1', 'visible', NULL, NULL, NULL, 1000, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,"
      " NULL, NULL);"
      "INSERT INTO message (ROWID, guid, date) VALUES (2, 'N2', NULL);"
      "INSERT INTO chat_message_join (chat_id, message_id) VALUES (1, 1), (1, 2);"
      "INSERT INTO attachment (ROWID, guid, original_guid) VALUES (1, 'a', 'a');"
      "INSERT INTO message_attachment_join VALUES (1, 1);");
  const auto result = load();
  ASSERT_EQ(result.messages.size(), 1u);
  const Message& m = result.messages[0];
  EXPECT_EQ(m.text, "visible");
  // A stored 1000 is within the seconds range, so it reads as 1000.0.
  EXPECT_EQ(m.date, 1000.0);
  EXPECT_FALSE(m.senderHandle);
  ASSERT_EQ(m.attachments.size(), 1u);
  EXPECT_EQ(m.attachments[0].displayName(), "Attachment 1");
  // A NULL byte count reads as 0.
  EXPECT_EQ(m.attachments[0].totalBytes, 0);
  // The skipped row is row 2, whose date is NULL.
  EXPECT_EQ(result.skippedRows, 1);
}

// The conversation is listed from a good folder, then loaded through a library on a second folder
// whose message table lacks is_audio_message. Opening that library and listing still work; the
// load throws, and the error names the column by its query alias m.
TEST_F(MessageLoadingTest, AMissingUnconditionalColumnFailsTheWholeLoad) {
  f.db.add(message(1, 0));
  f.close();
  library = std::make_unique<MessagesLibrary>(f.folder());
  const auto conversation = chatConversation(*library);
  FixtureFolder broken;
  broken.db.exec("ALTER TABLE message DROP COLUMN is_audio_message");
  broken.close();
  MessagesLibrary brokenLibrary(broken.folder());
  EXPECT_THROW_MSG(brokenLibrary.load(conversation), SQLiteError, "no such column: m.is_audio_message");
}

// Runs the same fixture rows on the legacy schema.
class LegacyMessageLoadingTest : public MessageLoadingTest {
 protected:
  LegacyMessageLoadingTest() : MessageLoadingTest(SchemaKind::legacy) {}
};

// On the legacy schema, dates are stored in seconds, the edit and retraction columns are absent,
// and there is no emoji column.
TEST_F(LegacyMessageLoadingTest, OldDatabasesLoadWithoutOptionalColumns) {
  f.db.add(message(1, 0));
  f.db.add(tapback(2, 1, 2006, "p:0/GUID-1"));
  const auto result = load();
  ASSERT_EQ(result.messages.size(), 1u);
  const Message& m = result.messages[0];
  EXPECT_EQ(m.date, FixtureFolder::instant(0));  // stored in seconds
  EXPECT_FALSE(m.editedDate);
  EXPECT_FALSE(m.retractedDate);
  ASSERT_EQ(m.reactions.size(), 1u);
  // The 2006 tapback is still placed, but with no emoji column it carries none.
  EXPECT_FALSE(m.reactions[0].emoji);
}

}  // namespace
}  // namespace quorvel
