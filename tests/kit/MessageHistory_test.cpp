// What the loader reads beyond a message's text: the summary blob (edit
// history, unsent parts), the newer way of recording an unsend, replies,
// receipts, send errors, effects and messages moved to Recently Deleted.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "FixtureFolder.h"
#include "QuorvelKit/MessagesLibrary.h"
#include "source/MessageSummary.h"
#include "source/MessageText.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using fixtures::MessageSummaryFacts;
using fixtures::messageSummaryInfo;

// Splits one table line into fields. std::getline yields nothing for a trailing separator, so one
// empty field is added. For example, "a\tb\t" gives "a", "b" and "". An empty line gives no
// fields.
std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  for (std::string field; std::getline(stream, field, separator);) fields.push_back(field);
  if (!line.empty() && line.back() == separator) fields.emplace_back();
  return fields;
}

// The real blobs of the shared corpus against their expected reading: every
// version but the last of each part, with the loader's clean-up of the text.
TEST(MessageSummaryTest, RealBlobsReadAsExpected) {
  const fs::path folder = fs::path(QUORVEL_SHARED_CORPUS) / "message-summaries";
  std::ifstream table(folder / "expected.tsv");
  // The corpus lies beside the sources, not in them; a checkout without it
  // has nothing to compare.
  if (!table) GTEST_SKIP() << "no message-summary corpus at " << folder;
  // Rows are grouped by their first column, the blob's file name. The std::map then visits the
  // files in name order.
  std::map<std::string, std::vector<std::vector<std::string>>> rowsByFile;
  std::string line;
  // The first line names the columns and holds no data.
  std::getline(table, line);  // header
  while (std::getline(table, line)) {
    if (!line.empty()) rowsByFile[split(line, '\t').at(0)].push_back(split(line, '\t'));
  }
  // The table must describe exactly four blob files. A missing or extra file fails here rather
  // than going unchecked.
  ASSERT_EQ(rowsByFile.size(), 4U);
  for (const auto& [file, rows] : rowsByFile) {
    // For each part number in column 1, this holds the highest version number found in column 2.
    // operator[] inserts 0 before std::max, so parts with versions 0, 1 and 2 end at 2.
    std::map<int, int> lastVersion;
    for (const auto& row : rows) {
      if (!row[1].empty()) lastVersion[std::stoi(row[1])] = std::max(lastVersion[std::stoi(row[1])], std::stoi(row[2]));
    }
    std::vector<EarlierVersion> expected;
    for (const auto& row : rows) {
      // Rows with no part are skipped. So is the highest version of each part, which is the
      // message's current text rather than an earlier version. With versions 0, 1 and 2, only 0
      // and 1 are expected.
      if (row[1].empty() || std::stoi(row[2]) == lastVersion[std::stoi(row[1])]) continue;
      // Column 4 is a JSON string. It goes through the same clean-up as the loader, and text the
      // clean-up rejects compares as "".
      const auto text = detail::cleanMessageText(nlohmann::json::parse(row[4]).get<std::string>());
      expected.push_back(EarlierVersion{std::stoi(row[1]), std::stod(row[3]), text.value_or("")});
    }
    // The unsent parts come from column 5 of the file's first row only, as a JSON array of
    // integers.
    const auto unsent = nlohmann::json::parse(rows.front()[5]).get<std::vector<std::int64_t>>();

    const auto summary = detail::readMessageSummary(readFile(folder / file));
    EXPECT_EQ(summary.unsentParts, unsent) << file;
    ASSERT_EQ(summary.editHistory.size(), expected.size()) << file;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(summary.editHistory[i].part, expected[i].part) << file << " " << i;
      // Dates are doubles parsed from text, so they are compared within 1e-6 rather than exactly.
      EXPECT_NEAR(summary.editHistory[i].date, expected[i].date, 1e-6) << file << " " << i;
      EXPECT_EQ(summary.editHistory[i].text, expected[i].text) << file << " " << i;
    }
  }
}

// Blobs the fixture writer makes, and damaged ones: anything unexpected about
// the history gives no history at all, never a part of one.
TEST(MessageSummaryTest, HistoriesAreWholeOrNotAtAll) {
  // Part 1 is written before part 0 to show that the reader sorts by part. The expected "first
  // draft" shows the escaped bytes and the outer spaces removed from the first version. The newest
  // version of each part (701 and 690) is absent from the expected history.
  const std::string twoParts = messageSummaryInfo(MessageSummaryFacts{
      .editHistory = {{1, {{700.5, "second part before"}, {701, "second part now"}}},
                      {0, {{600, "  first\xEF\xBF\xBC draft "}, {650, "first again"}, {690, "first now"}}}},
      .unsentParts = {2}});
  // One version has empty text. The expected result drops the whole history but keeps the unsent
  // part 0.
  const std::string unreadableVersion =
      messageSummaryInfo(MessageSummaryFacts{.editHistory = {{0, {{600, ""}, {650, "now"}}}}, .unsentParts = {0}});
  struct Case {
    const char* name;
    std::string blob;
    std::vector<EarlierVersion> history;
    std::vector<std::int64_t> unsent;
  };
  // The last three blobs are not readable property lists. Each must give neither history nor
  // unsent parts.
  const Case cases[] = {
      {"two parts, ordered by part then age",
       twoParts,
       {{0, 600, "first draft"}, {0, 650, "first again"}, {1, 700.5, "second part before"}},
       {2}},
      {"a version without text spoils the history, not the unsent parts", unreadableVersion, {}, {0}},
      {"not a property list", "bplist00 this is not one", {}, {}},
      {"cut short", twoParts.substr(0, twoParts.size() / 2), {}, {}},
      {"empty", "", {}, {}},
  };
  for (const auto& c : cases) {
    const auto summary = detail::readMessageSummary(c.blob);
    EXPECT_EQ(summary.editHistory, c.history) << c.name;
    EXPECT_EQ(summary.unsentParts, c.unsent) << c.name;
  }
}

// A handle and a chat share the value 1. They are rows of different tables.
constexpr std::int64_t kFriend = 1;
constexpr std::int64_t kChat = 1;
constexpr std::int64_t kOtherChat = 2;

class MessageHistoryTest : public ::testing::Test {
 protected:
  // The friend's handle and a chat with it make the conversation under test. The second chat, with
  // no handles, is where rows deleted from elsewhere point.
  MessageHistoryTest() {
    f.db.add(HandleRow{.rowID = kFriend, .id = "+15551230001"});
    f.db.add(ChatRow{.rowID = kChat, .identifier = "+15551230001", .handleIDs = {kFriend}});
    f.db.add(ChatRow{.rowID = kOtherChat, .identifier = "other@example.com"});
  }

  // Each row is from the friend in kChat, with guid "GUID-<rowID>" and a date offset seconds from
  // the fixture's base. Passing std::nullopt leaves the row with no text.
  MessageRow row(std::int64_t rowID, std::int64_t offset, std::optional<std::string> text = "hi") {
    return MessageRow{.rowID = rowID,
                      .guid = "GUID-" + std::to_string(rowID),
                      .text = std::move(text),
                      .handleID = kFriend,
                      .date = f.date(offset),
                      .chatIDs = {kChat}};
  }

  // The fixture is closed before the library opens it, so every row must be added before this
  // call. The conversation is picked by its chat rows being exactly {kChat}. If it is not listed,
  // a failure is recorded and an empty load is returned.
  std::pair<Conversation, MessageLoad> load() {
    f.close();
    library = std::make_unique<MessagesLibrary>(f.folder());
    for (const auto& c : library->conversations()) {
      if (c.chatRowIDs == std::vector<std::int64_t>{kChat}) return {c, library->load(c)};
    }
    ADD_FAILURE() << "conversation not listed";
    return {Conversation{}, MessageLoad({}, 0)};
  }

  FixtureFolder f;
  std::unique_ptr<MessagesLibrary> library;
};

// The first row sets every fact the loader reads. The second gives empty strings and a summary
// that is not a property list.
TEST_F(MessageHistoryTest, RowFactsAreReadIntoTheMessage) {
  auto full = row(1, 0, "Running late");
  full.isFromMe = true;
  full.threadOriginatorGUID = "GUID-9";
  full.error = 22;
  full.dateDelivered = f.date(5);
  full.dateRead = f.date(65);
  full.expressiveStyle = "com.apple.MobileSMS.expressivesend.impact";
  full.dateEdited = f.date(30);
  full.messageSummaryInfo =
      messageSummaryInfo(MessageSummaryFacts{.editHistory = {{0, {{100, "Running"}, {130, "Running late"}}}}});
  f.db.add(full);
  auto plain = row(2, 1);
  plain.threadOriginatorGUID = "";
  plain.expressiveStyle = "";
  plain.messageSummaryInfo = "not a plist";
  plain.dateEdited = f.date(40);
  f.db.add(plain);

  const auto [conversation, result] = load();
  ASSERT_EQ(result.messages.size(), 2U);
  const Message& m = result.messages[0];
  EXPECT_EQ(m.replyToGUID, "GUID-9");
  EXPECT_EQ(m.sendError, 22);
  EXPECT_EQ(m.deliveredDate, FixtureFolder::instant(5));
  EXPECT_EQ(m.readDate, FixtureFolder::instant(65));
  EXPECT_EQ(m.expressiveStyle, "com.apple.MobileSMS.expressivesend.impact");
  EXPECT_EQ(m.editedDate, FixtureFolder::instant(30));
  // Only the version at 100 is history. The one at 130 is the message's current text.
  EXPECT_EQ(m.editHistory, (std::vector<EarlierVersion>{{0, 100, "Running"}}));
  EXPECT_TRUE(m.unsentParts.empty());
  EXPECT_FALSE(m.deletedDate);

  // Empty texts count as absent; a damaged summary loses the history only.
  const Message& p = result.messages[1];
  EXPECT_EQ(p.text, "hi");
  EXPECT_FALSE(p.replyToGUID);
  EXPECT_FALSE(p.expressiveStyle);
  EXPECT_EQ(p.sendError, 0);
  EXPECT_FALSE(p.deliveredDate);
  EXPECT_FALSE(p.readDate);
  // The edit date survives even though the damaged summary yields no history.
  EXPECT_EQ(p.editedDate, FixtureFolder::instant(40));
  EXPECT_TRUE(p.editHistory.empty());
}

// A textless row whose summary lists unsent parts becomes an unsend. Its edit date moves to
// retractedDate and editedDate is cleared. A row that keeps text stays an edit, with its unsent
// part recorded.
TEST_F(MessageHistoryTest, AnEmptiedRowWithUnsentPartsIsAnUnsendOnNewerSystems) {
  const std::string withdrawn = messageSummaryInfo(MessageSummaryFacts{.unsentParts = {0}});
  auto unsent = row(1, 0, std::nullopt);
  unsent.dateEdited = f.date(20);
  unsent.messageSummaryInfo = withdrawn;
  f.db.add(unsent);
  // Text left: part of the message was unsent, the rest stands.
  auto partly = row(2, 1, "the rest");
  partly.dateEdited = f.date(21);
  partly.messageSummaryInfo = messageSummaryInfo(MessageSummaryFacts{.unsentParts = {1}});
  f.db.add(partly);
  // Emptied by an edit with nothing withdrawn: nothing to show.
  auto emptied = row(3, 2, std::nullopt);
  emptied.dateEdited = f.date(22);
  f.db.add(emptied);
  // An older unsend keeps its own date.
  auto older = row(4, 3, std::nullopt);
  older.dateRetracted = f.date(23);
  older.dateEdited = f.date(24);
  older.messageSummaryInfo = withdrawn;
  f.db.add(older);

  const auto [conversation, result] = load();
  // Four rows give three messages. The row emptied with nothing withdrawn is skipped and counted
  // in skippedRows. So messages[2] is row 4, whose own dateRetracted (23) wins over its edit date
  // (24).
  ASSERT_EQ(result.messages.size(), 3U);
  EXPECT_EQ(result.messages[0].retractedDate, FixtureFolder::instant(20));
  EXPECT_FALSE(result.messages[0].editedDate);
  EXPECT_EQ(result.messages[0].unsentParts, (std::vector<std::int64_t>{0}));
  EXPECT_EQ(result.messages[1].text, "the rest");
  EXPECT_FALSE(result.messages[1].retractedDate);
  EXPECT_EQ(result.messages[1].editedDate, FixtureFolder::instant(21));
  EXPECT_EQ(result.messages[1].unsentParts, (std::vector<std::int64_t>{1}));
  EXPECT_EQ(result.messages[2].retractedDate, FixtureFolder::instant(23));
  EXPECT_EQ(result.skippedRows, 1);
}

// Row 2 has left every chat but is recoverable in kChat. It loads with its delete date, placed by
// message date between rows 1 and 3.
TEST_F(MessageHistoryTest, RecentlyDeletedMessagesLoadInDateOrderWithTheirTapbacks) {
  f.db.add(row(1, 0, "kept"));
  auto deleted = row(2, 10, "deleted later");
  deleted.chatIDs = {};
  deleted.recoverableChatIDs = {kChat};
  deleted.deleteDate = f.date(3600);
  f.db.add(deleted);
  f.db.add(row(3, 20, "kept too"));
  // With associatedType 2000 and an associatedGUID naming GUID-2, this row becomes a loved
  // reaction on row 2 instead of a message of its own.
  auto loved = row(4, 30, "tapback");
  loved.associatedGUID = "p:0/GUID-2";
  loved.associatedType = 2000;
  f.db.add(loved);
  // Still in the chat: not deleted from the conversation, and loaded once.
  auto both = row(5, 40, "in both");
  // Row 5 is both in the chat and recoverable. It loads once, without a deleted date.
  both.recoverableChatIDs = {kChat};
  both.deleteDate = f.date(3700);
  f.db.add(both);
  // Deleted from another conversation: not this one's.
  auto elsewhere = row(6, 50, "elsewhere");
  elsewhere.chatIDs = {};
  elsewhere.recoverableChatIDs = {kOtherChat};
  elsewhere.deleteDate = f.date(3800);
  f.db.add(elsewhere);

  const auto [conversation, result] = load();
  std::vector<std::int64_t> ids;
  for (const auto& m : result.messages) ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2, 3, 5}));
  EXPECT_EQ(result.messages[1].deletedDate, FixtureFolder::instant(3600));
  ASSERT_EQ(result.messages[1].reactions.size(), 1U);
  EXPECT_EQ(result.messages[1].reactions[0].kind, ReactionKind::loved);
  EXPECT_FALSE(result.messages[3].deletedDate);
  // The count of 4 matches the loaded messages. It includes the recently deleted row and leaves
  // out the tapback and the row from the other chat.
  EXPECT_EQ(conversation.messageCount, 4);
}

// Every row here is only recoverable, yet the conversation is still listed. Its count and its
// first and last dates come from those rows.
TEST_F(MessageHistoryTest, AConversationWhoseMessagesAreAllRecentlyDeletedIsListed) {
  auto deleted = row(1, 0, "gone from the chat");
  deleted.chatIDs = {};
  deleted.recoverableChatIDs = {kChat};
  deleted.deleteDate = f.date(60);
  f.db.add(deleted);
  // A textless row with item type 6 loads as an event naming the friend's handle, as the last
  // expectation shows.
  auto facetime = row(2, 100, std::nullopt);
  facetime.itemType = 6;
  facetime.recoverableChatIDs = {kChat};
  facetime.chatIDs = {};
  facetime.deleteDate = f.date(160);
  f.db.add(facetime);

  const auto [conversation, result] = load();
  EXPECT_EQ(conversation.messageCount, 2);
  EXPECT_EQ(conversation.firstMessageDate, FixtureFolder::instant(0));
  EXPECT_EQ(conversation.lastMessageDate, FixtureFolder::instant(100));
  ASSERT_EQ(result.messages.size(), 2U);
  EXPECT_EQ(result.messages[1].kind, Message::Kind::event("+15551230001 \u2014 FaceTime or SharePlay activity"));
}

}  // namespace
}  // namespace quorvel
