/*
 * Checks the text helpers behind the PDF transcript with fixed inputs and exact expected strings:
 * conversation titles from ExportOptions, the cover's time-zone sentence, counted nouns, and what
 * PDFExporter keeps along with its layout constants. Any change of wording in those helpers has to
 * be made here too.
 */
#include <gtest/gtest.h>

#include "QuorvelKit/PDFExporter.h"
#include "transcript/PageGeometry.h"
#include "transcript/TranscriptText.h"

namespace quorvel {
namespace {

// Instants count from the reference date, so each Unix-seconds value is shifted by
// kReferenceDateUnixOffset; the four lie in different months so a pair can either straddle a
// daylight-saving change or not.
constexpr Instant kJanuary = 1705320000.0 - kReferenceDateUnixOffset;   // 2024-01-15
constexpr Instant kFebruary = 1707998400.0 - kReferenceDateUnixOffset;  // 2024-02-15
constexpr Instant kJuly = 1721044800.0 - kReferenceDateUnixOffset;      // 2024-07-15
constexpr Instant kDecember = 1734264000.0 - kReferenceDateUnixOffset;  // 2024-12-15

// Default options carry no contact names, so titles show the formatted handles.
std::string title(const Conversation& conversation, const ExportOptions& options = {}) {
  return options.conversationTitle(conversation);
}

TEST(TranscriptTextTest, ConversationTitles) {
  const Handle jane{1, "+15551234567", "iMessage"};
  const Handle bob{2, "bob@example.com", "iMessage"};
  const Handle carol{3, "+15559876543", "SMS"};

  // With a display name the group title quotes it as written, slash included, in curly quotes, and
  // leaves the participants out.
  Conversation named{"k", {1}, {jane, bob, carol}, "Family / Trip", true, 3, std::nullopt, std::nullopt};
  EXPECT_EQ(title(named),
            "Group conversation \u201C"
            "Family / Trip\u201D");

  Conversation group{"k", {1}, {jane, carol}, std::nullopt, true, 3, std::nullopt, std::nullopt};
  // Phone handles are reformatted as "+1 555-123-4567" and listed in participant order, while an
  // email handle (below) is shown unchanged.
  EXPECT_EQ(title(group), "Group conversation with +1 555-123-4567, +1 555-987-6543");

  Conversation single{"k", {1}, {bob}, std::nullopt, false, 3, std::nullopt, std::nullopt};
  EXPECT_EQ(title(single), "Conversation with bob@example.com");

  ExportOptions withContacts;
  // The contact key is the ten national digits without "+1", yet it matches the handle
  // "+15551234567"; a match gives "Name (formatted number)".
  withContacts.contactNames = {{"5551234567", "Jane Roe"}};
  Conversation one{"k", {1}, {jane}, std::nullopt, false, 3, std::nullopt, std::nullopt};
  EXPECT_EQ(title(one, withContacts), "Conversation with Jane Roe (+1 555-123-4567)");

  // A style-43 chat with a single participant is still a group.
  Conversation lone{"k", {1}, {jane}, std::nullopt, true, 3, std::nullopt, std::nullopt};
  EXPECT_EQ(title(lone), "Group conversation with +1 555-123-4567");
}

TEST(TranscriptTextTest, TimeZoneSentences) {
  const struct {
    const char* zone;
    Instant from;
    Instant to;
    const char* sentence;
  } cases[] = {
      {"America/Chicago", kJanuary, kFebruary, "All times are shown in America/Chicago (UTC\u221206:00)."},
      {"America/Chicago", kJanuary, kJuly,
       "All times are shown in America/Chicago (UTC\u221206:00 and UTC\u221205:00; the offset changes with "
       "daylight saving time, and each timestamp shows its zone abbreviation)."},
      // Changes and changes back between the two instants: one offset.
      {"America/Chicago", kJanuary, kDecember, "All times are shown in America/Chicago (UTC\u221206:00)."},
      {"Australia/Sydney", kJuly, kDecember,
       "All times are shown in Australia/Sydney (UTC+10:00 and UTC+11:00; the offset changes with daylight "
       "saving time, and each timestamp shows its zone abbreviation)."},
      {"America/Phoenix", kJanuary, kJuly, "All times are shown in America/Phoenix (UTC\u221207:00)."},
      {"UTC", kJanuary, kJuly, "All times are shown in UTC (UTC+00:00)."},
  };
  // Only the two endpoints decide: January to December is one offset because both ends are in
  // standard time, and a zone without daylight saving gives one offset for any pair.
  for (const auto& c : cases) {
    EXPECT_EQ(pdf::timeZoneDescription(c.zone, c.from, c.to), c.sentence) << c.zone;
  }
}

TEST(TranscriptTextTest, Plurals) {
  EXPECT_EQ(pdf::plural(1, "video"), "1 video");
  EXPECT_EQ(pdf::plural(0, "video"), "0 videos");
  EXPECT_EQ(pdf::plural(2, "message"), "2 messages");
  // Only exactly 1 takes the singular; 0 and negative counts take the plural, and large counts
  // have no thousands separators.
  EXPECT_EQ(pdf::plural(-1, "row"), "-1 rows");
  EXPECT_EQ(pdf::plural(1000000, "page"), "1000000 pages");
}

TEST(TranscriptTextTest, StoresItsFieldsAndConstants) {
  ExportOptions options;
  options.paperSize = ExportOptions::PaperSize::a4;
  Conversation conversation;
  conversation.id = "id";
  const PDFExporter made(conversation, {Message{}}, options, SourceInfo(1, "h", 2.0, "c", "e"));
  EXPECT_EQ(made.conversation.id, "id");
  EXPECT_EQ(made.messages.size(), 1u);
  EXPECT_EQ(made.options, options);
  EXPECT_EQ(made.source.exportedBy, "e");
  // Checked at compile time, so changing any of these constants stops this test from building
  // until it is updated.
  static_assert(pdf::kMargin == 54 && pdf::kHeaderHeight == 22 && pdf::kFooterHeight == 26);
  static_assert(pdf::kBubblePadX == 8 && pdf::kBubblePadY == 5 && pdf::kMaxImageSide == 200);
  // A4 is 595.28 points wide; minus two 54-point margins that leaves 487.28.
  EXPECT_DOUBLE_EQ(pdf::PageGeometry(made.options.paperSize).textWidth(), 487.28);
}

}  // namespace
}  // namespace quorvel
