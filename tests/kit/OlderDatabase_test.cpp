// A database from before replies, receipts, edit histories, send errors and
// Recently Deleted were read (none of those columns or tables) exports exactly
// as it always did: the PDF keeps its bytes and messages.csv keeps its first
// eleven columns, the columns added since standing empty but for the guid.
// The expected bytes in tests/golden/older-database-* were recorded before
// those readings existed; QUORVEL_UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "FixtureFolder.h"
#include "QuorvelKit/ExportBundle.h"
#include "QuorvelKit/Hashing.h"
#include "QuorvelKit/MessagesLibrary.h"
#include "TestImages.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// 2025-02-03 16:45:00 UTC.
constexpr Instant kPrepared = 1738601100.0 - kReferenceDateUnixOffset;

// The columns of `message` that newer readings use; an older database has
// none of them.
constexpr const char* kNewerColumns[] = {"error", "date_read", "date_delivered", "expressive_send_style_id",
                                         "message_summary_info"};

// Builds one style-43 chat of two handles with ten messages. They span plain text, text held only
// in attributedBody, a reaction pointing at G3, rows of item types 1 and 2, an audio message,
// empty text and a zero date.
void writeOlderConversation(FixtureFolder& f) {
  f.db.add(HandleRow{.rowID = 1, .id = "+15551230001"});
  f.db.add(HandleRow{.rowID = 2, .id = "sam@example.com"});
  f.db.add(ChatRow{.rowID = 1, .identifier = "chat100", .displayName = "", .style = 43, .handleIDs = {1, 2}});
  writeImage(f.folder() / "Attachments/ab/01/photo.jpeg", 320, 240, "jpeg");
  // Each date is a whole number of minutes passed through the fixture's date conversion, so the
  // rows sort by their minute values from 0 to 12.
  const auto at = [&](std::int64_t minutes) { return f.date(minutes * 60); };
  // Row 2 sets no text; its words exist only in the archived attributed body, so the export must
  // read them from there.
  auto archived = MessageRow{.rowID = 2, .guid = "G2", .handleID = 2, .date = at(3), .chatIDs = {1}};
  archived.attributedBody = fixtures::archivedAttributedString("Written on a newer Mac, kept in the archive");
  const MessageRow rows[] = {
      {.rowID = 1, .guid = "G1", .text = "Are we still on for Saturday?", .handleID = 1, .date = at(0), .chatIDs = {1}},
      archived,
      {.rowID = 3, .guid = "G3", .text = "Yes, 10 am at the field", .date = at(5), .isFromMe = true, .chatIDs = {1}},
      {.rowID = 4, .guid = "G4", .text = "\xEF\xBF\xBC", .handleID = 1, .date = at(7), .chatIDs = {1}},
      {.rowID = 5,
       .guid = "G5",
       .text = "tapback",
       .handleID = 2,
       .date = at(8),
       .associatedGUID = "p:0/G3",
       .associatedType = 2000,
       .chatIDs = {1}},
      {.rowID = 6,
       .guid = "G6",
       .date = at(9),
       .isFromMe = true,
       .itemType = 2,
       .groupTitle = "Saturday",
       .chatIDs = {1}},
      {.rowID = 7, .guid = "G7", .handleID = 1, .date = at(10), .itemType = 1, .otherHandle = 2, .chatIDs = {1}},
      {.rowID = 8, .guid = "G8", .handleID = 2, .date = at(11), .isAudioMessage = true, .chatIDs = {1}},
      {.rowID = 9, .guid = "G9", .text = "", .handleID = 1, .date = at(12), .chatIDs = {1}},
      {.rowID = 10, .guid = "G10", .text = "no date", .handleID = 1, .date = 0, .chatIDs = {1}},
  };
  for (const auto& row : rows) f.db.add(row);
  f.db.add(AttachmentRow{.rowID = 1,
                         .filename = "~/Library/Messages/Attachments/ab/01/photo.jpeg",
                         .transferName = "photo.jpeg",
                         .mimeType = "image/jpeg",
                         .totalBytes = 4096,
                         .messageIDs = {4}});
  f.db.add(AttachmentRow{.rowID = 2,
                         .filename = "~/Library/Messages/Attachments/cd/02/Audio Message.caf",
                         .transferName = "Audio Message.caf",
                         .uti = "com.apple.coreaudio-format",
                         .totalBytes = 2048,
                         .messageIDs = {8}});
  // The columns are dropped after the rows are written. The message table is then shaped like an
  // older one, while the rows keep their values in the remaining columns.
  for (const char* column : kNewerColumns) f.db.exec(std::string("ALTER TABLE message DROP COLUMN ") + column);
  f.close();
}

struct OlderExport {
  std::string pdfDigest;
  std::string csv;
};

// Every input that could differ between runs is pinned: the time zone, the source details, and the
// clock, which always returns kPrepared. This lets the PDF digest match the stored one.
OlderExport exportOlderConversation() {
  FixtureFolder f(SchemaKind::legacy);
  writeOlderConversation(f);
  const MessagesLibrary library(f.folder());
  const auto conversations = library.conversations();
  EXPECT_EQ(conversations.size(), 1U);
  const auto load = library.load(conversations.at(0));
  ExportOptions options;
  options.timeZone = "America/Chicago";
  options.skippedRows = load.skippedRows;
  const SourceInfo source(kPrepared - 90, std::string(64, 'c'), kPrepared - 86400, "Examiner-Workstation",
                          "Linux user examiner on Debian GNU/Linux 12 (bookworm)", f.folder());
  TempDir out;
  const auto summary = ExportBundle::write(conversations.at(0), load.messages, options, source, out.path(), "Export",
                                           {}, [] { return kPrepared; });
  // Only the hex SHA-256 of the PDF is kept for comparison with the golden digest; the CSV is
  // returned whole for row-by-row comparison.
  return {Hashing::sha256Hex(summary.pdfURL), readFile(summary.folder / "messages.csv")};
}

// Splits on CRLF, the CSV's line end. Text after the last CRLF is dropped, so a file ending in
// CRLF gives exactly its rows and "a\r\nb" gives only "a".
std::vector<std::string> csvLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

TEST(OlderDatabaseTest, ExportsAsBeforeApartFromTheAddedColumns) {
  const fs::path golden = fs::path(QUORVEL_SOURCE_DIR) / "tests/golden";
  const OlderExport actual = exportOlderConversation();
  // Update mode rewrites only the PDF digest and then skips the test. The CSV golden is never
  // rewritten, since it must keep the output from before the newer columns.
  if (const char* update = std::getenv("QUORVEL_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::ofstream(golden / "older-database-pdf.sha256", std::ios::binary) << actual.pdfDigest << "\n";
    GTEST_SKIP() << "rewrote the PDF digest; the CSV golden holds the eleven columns written before";
  }
  EXPECT_EQ(actual.pdfDigest + "\n", readFile(golden / "older-database-pdf.sha256"));

  const auto before = csvLines(readFile(golden / "older-database-messages.csv"));
  const auto now = csvLines(actual.csv);
  // The row count must match the golden, so the older database neither gains nor loses CSV rows.
  ASSERT_EQ(now.size(), before.size());
  ASSERT_FALSE(now.empty());
  // The old header stays as a prefix, and the seven newer column names follow in this order.
  EXPECT_EQ(now[0], before[0] + ",guid,in_reply_to_guid,delivered,read,send_error,deleted,earlier_versions");
  // Ten messages were written but only seven data rows are expected: G5, G9 and G10 produce no CSV
  // row, and the assertion below pins that count.
  const char* guids[] = {"G1", "G2", "G3", "G4", "G6", "G7", "G8"};
  ASSERT_EQ(now.size(), std::size(guids) + 1);
  for (std::size_t i = 1; i < now.size(); ++i) {
    // Each row ends with its guid and then six empty fields, one for each remaining added column.
    EXPECT_EQ(now[i], before[i] + "," + guids[i - 1] + ",,,,,,") << "row " << i;
  }
}

}  // namespace
}  // namespace quorvel
