// A faithful transcript, case by case: database facts about one message (and
// the messages around it) → the note line under it, its cells in
// messages.csv, and what the cover says about it. Each case is a small
// Messages folder loaded, filtered by the settings and laid out as an export
// would be.
#include <gtest/gtest.h>

#include <map>

#include "FixtureFolder.h"
#include "QuorvelKit/ExportBundle.h"
#include "QuorvelKit/ExportSettings.h"
#include "QuorvelKit/MessagesLibrary.h"
#include "QuorvelKit/PDFExporter.h"
#include "WithoutIsolates.h"
#include "transcript/CoverPage.h"
#include "transcript/TranscriptItems.h"
#include "transcript/drawing/RecordingCanvas.h"

namespace quorvel {
namespace {

using namespace testing;
using fixtures::MessageSummaryFacts;
using fixtures::messageSummaryInfo;

// The only handle and the only chat both have row ID 1; every case puts its rows in this one chat.
constexpr std::int64_t kFriend = 1;
constexpr std::int64_t kChat = 1;
// Row ID of the message each case checks; its guid is "G10".
constexpr std::int64_t kSubject = 10;

// Offsets from 2024-01-15 12:00:00 UTC (7:00 AM EST).
constexpr std::int64_t kMinute = 60;

// A message from kFriend in kChat whose guid is "G" plus its row ID, so replies can name it by
// that guid. The offset, in seconds from the fixture's base time, rides in deleteDate until the
// test loop turns it into a real date.
MessageRow received(std::int64_t rowID, std::int64_t offset, std::optional<std::string> text) {
  return MessageRow{.rowID = rowID,
                    .guid = "G" + std::to_string(rowID),
                    .text = std::move(text),
                    .handleID = kFriend,
                    .chatIDs = {kChat},
                    .deleteDate = offset};  // the date is set when written
}

// The same row as received() but marked as from me.
MessageRow sent(std::int64_t rowID, std::int64_t offset, std::optional<std::string> text) {
  MessageRow row = received(rowID, offset, std::move(text));
  row.isFromMe = true;
  return row;
}

// A row changed by `change`, so that each case reads as the facts it adds.
template <typename Change>
MessageRow with(MessageRow row, Change change) {
  // change edits the copy in place and the copy is returned, so a case can build a changed row in
  // one expression.
  change(row);
  return row;
}

struct Case {
  const char* name;
  std::vector<MessageRow> rows;  // `deleteDate` holds each row's offset until written
  bool receipts = false;
  bool includeDeleted = true;
  // When set, the export range starts this many seconds from the base time, and rows before it are
  // outside the export.
  std::optional<std::int64_t> rangeStartOffset;
  // A note line the subject must have; or, with `absent`, a note it must not.
  std::string note;
  bool absent = false;
  std::map<std::string, std::string> csv;  // cells of the subject's row
  std::string cover;                       // text the cover must hold
};

std::vector<Case> cases() {
  // 100 characters, so the reply note must show the first 80 followed by an ellipsis.
  const std::string longText(100, 'x');
  // Times in these rows are offsets in seconds. dateEdited, dateDelivered and dateRead count from
  // the row's own offset: a dateRead of 9 * kMinute on a row at 0 is 7:09 AM EST. The first case
  // also expects the quoted line break and run of blanks to come out as single blanks.
  return {
      {.name = "reply to a message in the export",
       .rows = {received(1, 0, "Are we still on\n for   Saturday?"),
                with(sent(kSubject, 5 * kMinute, "Yes"), [](auto& r) { r.threadOriginatorGUID = "G1"; })},
       .note = "In reply to +1 555-123-0001, Jan 15, 7:00 AM EST: \u201CAre we still on for Saturday?\u201D",
       .csv = {{"guid", "G10"}, {"in_reply_to_guid", "G1"}},
       .cover = "\u201CIn reply to\u201D names the message a reply answers."},
      {.name = "reply to a message before the date range",
       .rows = {received(1, -2 * 86400, "Old news"),
                with(sent(kSubject, 0, "About that"), [](auto& r) { r.threadOriginatorGUID = "G1"; })},
       .rangeStartOffset = -3600,
       .note = "In reply to a message that is not in this export",
       .csv = {{"in_reply_to_guid", "G1"}}},
      {.name = "reply whose target is itself a reply",
       .rows = {received(1, 0, "First"),
                with(sent(2, kMinute, "Second"), [](auto& r) { r.threadOriginatorGUID = "G1"; }),
                with(received(kSubject, 2 * kMinute, "Third"), [](auto& r) { r.threadOriginatorGUID = "G2"; })},
       .note = "In reply to Me, Jan 15, 7:01 AM EST: \u201CSecond\u201D"},
      {.name = "reply to a long message is cut to 80 characters",
       .rows = {received(1, 0, longText),
                with(sent(kSubject, kMinute, "ok"), [](auto& r) { r.threadOriginatorGUID = "G1"; })},
       .note = "In reply to +1 555-123-0001, Jan 15, 7:00 AM EST: \u201C" + std::string(80, 'x') + "\u2026\u201D"},
      {.name = "edit history with two parts",
       .rows = {with(sent(kSubject, 0, "First Second"),
                     [](auto& r) {
                       // Edited three minutes after sending, the 12:03 UTC the "edited" cell
                       // expects.
                       r.dateEdited = 3 * kMinute;
                       // Two parts, keyed 0 and 1, each with a list of earlier (time, text)
                       // versions. earlier_versions must list the first entry of each part,
                       // embedded line break kept. The note must hold part 0's first version.
                       r.messageSummaryInfo = messageSummaryInfo(MessageSummaryFacts{
                           .editHistory = {{0, {{727012860, "Frist"}, {727012980, "First"}}},
                                           {1, {{727012920, "Secnd\nline"}, {727012980, "Second"}}}}});
                     })},
       .note = "Earlier version (Jan 15, 7:01 AM EST): \u201CFrist\u201D",
       .csv = {{"earlier_versions", "2024-01-15T12:01:00Z Frist\n2024-01-15T12:02:00Z Secnd\nline"},
               {"edited", "2024-01-15T12:03:00Z"}},
       .cover = "\u201CEarlier version\u201D shows what an edited message said before."},
      {.name = "a malformed summary keeps the edit note only",
       .rows = {with(sent(kSubject, 0, "Fixed"),
                     [](auto& r) {
                       r.dateEdited = 3 * kMinute;
                       // A summary that cannot be parsed: only the plain edit note remains and
                       // earlier_versions stays empty.
                       r.messageSummaryInfo = "bplist00 damaged";
                     })},
       .note = "Edited by sender (Jan 15, 7:03 AM EST); final text shown",
       .csv = {{"earlier_versions", ""}}},
      {.name = "an unsend on a newer system",
       .rows = {with(sent(kSubject, 0, std::nullopt),
                     [](auto& r) {
                       r.dateEdited = 2 * kMinute;
                       // Part 0 unsent and no text left. The case expects the unsend time in the
                       // "unsent" cell and an empty "edited" cell, although dateEdited is set.
                       r.messageSummaryInfo = messageSummaryInfo(MessageSummaryFacts{.unsentParts = {0}});
                     })},
       .note = "Unsent by sender (Jan 15, 7:02 AM EST); content not available",
       .csv = {{"unsent", "2024-01-15T12:02:00Z"}, {"edited", ""}}},
      {.name = "part of a message unsent",
       .rows = {with(sent(kSubject, 0, "the photo stays"),
                     [](auto& r) {
                       r.dateEdited = 2 * kMinute;
                       // Only part 1 is unsent while the text stays, so the note speaks of part of
                       // the message.
                       r.messageSummaryInfo = messageSummaryInfo(MessageSummaryFacts{.unsentParts = {1}});
                     })},
       .note = "Part of this message was unsent by sender (Jan 15, 7:02 AM EST)"},
      {.name = "a failed send",
       .rows = {with(sent(kSubject, 0, "Did this go?"), [](auto& r) { r.error = 22; })},
       .note = "Sending failed (error 22)",
       .csv = {{"send_error", "22"}},
       .cover = "\u201CSending failed\u201D means Messages recorded an error for that send."},
      {.name = "a failed send received has no note",
       .rows = {with(received(kSubject, 0, "Received anyway"), [](auto& r) { r.error = 22; })},
       .note = "Sending failed",
       .absent = true,
       .csv = {{"send_error", "22"}}},
      {.name = "moved to Recently Deleted",
       .rows = {with(received(kSubject, 0, "Delete me"),
                     [](auto& r) {
                       // No chat holds the row, but it stays recoverable for kChat. The loop below
                       // then dates its deletion one hour after sending, hence 8:00 AM EST in the
                       // note.
                       r.chatIDs = {};
                       r.recoverableChatIDs = {kChat};
                     })},
       .note = "Moved to Recently Deleted (Jan 15, 8:00 AM EST); still there when the Messages folder was copied",
       .csv = {{"deleted", "2024-01-15T13:00:00Z"}},
       .cover = "1 recently deleted message shown, marked \u201CMoved to Recently Deleted\u201D"},
      {.name = "Recently Deleted left out by the settings",
       .rows = {received(1, 0, "kept"), with(received(kSubject, kMinute, "Delete me"),
                                             [](auto& r) {
                                               // As in the case above, but includeDeleted = false
                                               // leaves the row out, and the cover counts it
                                               // instead.
                                               r.chatIDs = {};
                                               r.recoverableChatIDs = {kChat};
                                             })},
       .includeDeleted = false,
       .cover = "1 recently deleted message left out by the export settings"},
      {.name = "a recently deleted message that a reply answers",
       .rows = {with(received(1, 0, "Gone soon"),
                     [](auto& r) {
                       // The reply's target is only in Recently Deleted, yet with deleted messages
                       // included it is still quoted.
                       r.chatIDs = {};
                       r.recoverableChatIDs = {kChat};
                     }),
                with(sent(kSubject, kMinute, "What?"), [](auto& r) { r.threadOriginatorGUID = "G1"; })},
       .note = "In reply to +1 555-123-0001, Jan 15, 7:00 AM EST: \u201CGone soon\u201D",
       .cover = "1 recently deleted message shown"},
      {.name = "delivered and read, with receipts shown",
       .rows = {with(sent(kSubject, 0, "Seen?"),
                     [](auto& r) {
                       // Delivered one minute after sending and read after nine; only the read
                       // note is checked.
                       r.dateDelivered = kMinute;
                       r.dateRead = 9 * kMinute;
                     })},
       .receipts = true,
       .note = "Read Jan 15, 7:09 AM EST",
       .csv = {{"delivered", "2024-01-15T12:01:00Z"}, {"read", "2024-01-15T12:09:00Z"}},
       .cover = "Delivery and read times appear only where the database records them"},
      {.name = "receipts hidden by the settings stay in the CSV",
       .rows = {with(sent(kSubject, 0, "Seen?"), [](auto& r) { r.dateDelivered = kMinute; })},
       .note = "Delivered",
       .absent = true,
       .csv = {{"delivered", "2024-01-15T12:01:00Z"}}},
      {.name = "a received message marked as read",
       .rows = {with(received(kSubject, 0, "Read it"), [](auto& r) { r.dateRead = 4 * kMinute; })},
       .receipts = true,
       .note = "Marked as read Jan 15, 7:04 AM EST"},
      {.name = "a known effect",
       .rows = {with(sent(kSubject, 0, "BOOM"),
                     [](auto& r) { r.expressiveStyle = "com.apple.MobileSMS.expressivesend.impact"; })},
       .note = "Sent with the \u201CSlam\u201D effect"},
      {.name = "an unknown effect as stored",
       .rows = {with(sent(kSubject, 0, "Sparkle"), [](auto& r) { r.expressiveStyle = "com.example.glitter"; })},
       .note = "Sent with the \u201Ccom.example.glitter\u201D effect"},
      {.name = "a FaceTime row is an event",
       .rows = {with(received(kSubject, 0, std::nullopt), [](auto& r) { r.itemType = 6; })},
       // The formula guard's apostrophe, as for any cell a spreadsheet would run.
       .csv = {{"sender", "event"}, {"text", "'+15551230001 \u2014 FaceTime or SharePlay activity"}}},
  };
}

// Laid-out lines joined with blanks, each run of blanks as one (a line may
// end in the blank it was broken at).
std::string squeezed(const std::string& text) {
  std::string result;
  for (const char c : text) {
    // A blank is dropped when the last kept character is a blank, so "Jan  15 " becomes "Jan 15 ".
    // Only ' ' is squeezed.
    if (c == ' ' && !result.empty() && result.back() == ' ') continue;
    result += c;
  }
  return result;
}

// The records of a CSV text (quoted fields may hold commas and line breaks).
std::vector<std::vector<std::string>> parseCSV(const std::string& text) {
  // Starts with one open record; each CRLF outside quotes closes it and opens the next. Text
  // ending in CRLF leaves one empty record, which pop_back removes. Example: a,"b,""c"""CRLF gives
  // the single record {a, b,"c"}.
  std::vector<std::vector<std::string>> records(1);
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes, a doubled quote is one literal quote and a lone quote ends quoting; commas
      // and line breaks stay as text.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      records.back().push_back(std::move(field));
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      records.back().push_back(std::move(field));
      field.clear();
      records.emplace_back();
      ++i;
    } else {
      field += c;
    }
  }
  records.pop_back();
  return records;
}

TEST(TranscriptCasesTest, EachFactGivesItsNoteCellsAndCoverText) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    FixtureFolder f;
    f.db.add(HandleRow{.rowID = kFriend, .id = "+15551230001"});
    f.db.add(ChatRow{.rowID = kChat, .identifier = "+15551230001", .handleIDs = {kFriend}});
    // Each row is a copy, because the case is const and its dates are rewritten here.
    for (MessageRow row : c.rows) {
      // The offset must be read before deleteDate is overwritten. deleteDate becomes a real date
      // one hour later only for rows with recoverable chats, and 0 for the rest.
      const std::int64_t offset = row.deleteDate;
      row.date = f.date(offset);
      row.deleteDate = row.recoverableChatIDs.empty() ? 0 : f.date(offset + 3600);
      // Zero means not set, so only set times are shifted; a relative time of 0 could not be told
      // apart from unset.
      if (row.dateEdited != 0) row.dateEdited = f.date(offset + row.dateEdited);
      if (row.dateDelivered != 0) row.dateDelivered = f.date(offset + row.dateDelivered);
      if (row.dateRead != 0) row.dateRead = f.date(offset + row.dateRead);
      f.db.add(row);
    }
    f.close();

    const MessagesLibrary library(f.folder());
    const auto conversations = library.conversations();
    ASSERT_EQ(conversations.size(), 1U);
    std::optional<Instant> from;
    // The same range start goes to load and to options.rangeStart, so loading and showing agree on
    // the cut.
    if (c.rangeStartOffset) from = FixtureFolder::instant(*c.rangeStartOffset);
    const MessageLoad load = library.load(conversations[0], from);
    ExportSettings settings;
    settings.timeZoneID = "America/New_York";
    settings.showReceipts = c.receipts;
    settings.includeRecentlyDeleted = c.includeDeleted;
    // Options are built from the settings with the load's skipped rows and recently deleted count;
    // the range start is added afterwards.
    ExportOptions options = quorvel::options(settings, {}, load.skippedRows, recentlyDeletedCount(load.messages));
    options.rangeStart = from;
    const std::vector<Message> messages = shownMessages(load.messages, options);
    // Taking the loaded messages shows the same ones as copying them.
    EXPECT_EQ(shownMessages(std::vector<Message>(load.messages), options), messages);
    PDFExporter exporter(conversations[0], messages, options, SourceInfo(library));
    // A fixed export clock one day after the base time keeps the output independent of when the
    // test runs.
    exporter.clock = [] { return FixtureFolder::instant(86400); };

    std::string notes;
    for (const auto& item : pdf::buildItems(exporter).items) {
      // Only note items of the subject message are gathered. Their lines lose their isolate marks,
      // are joined with blanks, then squeezed.
      if (item.messageID != kSubject || item.kind.kind != pdf::ItemKind::note) continue;
      for (const auto& line : item.kind.lines) notes += withoutIsolates(line.text()) + " ";
    }
    notes = squeezed(notes);
    if (!c.note.empty()) {
      // Whether the note text is present must equal !absent. Cases without a note skip this check.
      EXPECT_EQ(notes.find(c.note) != std::string::npos, !c.absent) << notes;
    }

    const auto records = parseCSV(ExportBundle::csv(messages, ExportResult{}, options, {}));
    const std::vector<std::string>& header = records.at(0);
    // The subject row is found by its guid in column 11 rather than through the header.
    const auto subject = std::find_if(records.begin() + 1, records.end(), [&](const auto& record) {
      return record.size() > 11 && record[11] == "G" + std::to_string(kSubject);
    });
    for (const auto& [column, cell] : c.csv) {
      // A column missing from the header gives index == header.size(), which the ASSERT_LT below
      // stops when the record is no wider than the header.
      const auto index = std::find(header.begin(), header.end(), column) - header.begin();
      // Asserted inside the loop, so cases with no cells to check need no subject row, as when
      // settings leave it out.
      ASSERT_NE(subject, records.end());
      ASSERT_LT(static_cast<std::size_t>(index), subject->size()) << column;
      EXPECT_EQ((*subject)[static_cast<std::size_t>(index)], cell) << column;
    }

    if (!c.cover.empty()) {
      pdf::RecordingCanvas canvas;
      // The cover is drawn into a recording canvas so its text calls can be read back as strings.
      pdf::drawCover(canvas, exporter, pdf::CoverCounts{2, 0, 0});
      std::string cover;
      for (const std::string& call : canvas.calls) {
        if (!call.starts_with("text ")) continue;
        // "text x y content"
        const auto content = call.find(' ', call.find(' ', 5) + 1);
        cover += withoutIsolates(call.substr(content + 1)) + " ";
      }
      cover = squeezed(cover);
      EXPECT_NE(cover.find(c.cover), std::string::npos) << cover;
    }
  }
}

}  // namespace
}  // namespace quorvel
