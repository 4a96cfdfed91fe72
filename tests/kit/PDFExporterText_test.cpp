/*
 * Tests the text PDFExporter derives without drawing a page. This covers conversation titles built
 * from the display name, handles or contact names, and the time zone sentence, which names one
 * offset or two from the offsets at two instants. It also covers count plurals, and that the
 * constructor keeps its arguments while the layout constants hold fixed values.
 */
#include <gtest/gtest.h>

#include "QuorvelKit/PDFExporter.h"

namespace quorvel {
namespace {

constexpr Instant kJanuary = 1705320000.0 - kReferenceDateUnixOffset;   // 2024-01-15
constexpr Instant kFebruary = 1707998400.0 - kReferenceDateUnixOffset;  // 2024-02-15
constexpr Instant kJuly = 1721044800.0 - kReferenceDateUnixOffset;      // 2024-07-15
constexpr Instant kDecember = 1734264000.0 - kReferenceDateUnixOffset;  // 2024-12-15

// Supplies an empty message list and fixed source details, since callers read only the title.
PDFExporter exporter(Conversation conversation, ExportOptions options = {}) {
  return PDFExporter(std::move(conversation), {}, std::move(options),
                     SourceInfo(0, "", std::nullopt, "host", "someone"));
}

TEST(PDFExporterTextTest, ConversationTitles) {
  const Handle jane{1, "+15551234567", "iMessage"};
  const Handle bob{2, "bob@example.com", "iMessage"};
  const Handle carol{3, "+15559876543", "SMS"};

  // A named group shows its display name in curly quotes, slash and all. The participant list is
  // then not shown.
  Conversation named{"k", {1}, {jane, bob, carol}, "Family / Trip", true, 3, std::nullopt, std::nullopt};
  EXPECT_EQ(exporter(named).conversationTitle(), "Group conversation \u201C" "Family / Trip\u201D");

  Conversation group{"k", {1}, {jane, carol}, std::nullopt, true, 3, std::nullopt, std::nullopt};
  // An unnamed group lists every handle in order, with phone numbers in their spaced +1 form.
  EXPECT_EQ(exporter(group).conversationTitle(), "Group conversation with +1 555-123-4567, +1 555-987-6543");

  Conversation single{"k", {1}, {bob}, std::nullopt, false, 3, std::nullopt, std::nullopt};
  EXPECT_EQ(exporter(single).conversationTitle(), "Conversation with bob@example.com");

  ExportOptions withContacts;
  // The contact key holds the ten national digits without +1, yet it matches Jane's handle. The
  // title shows the name followed by the formatted number in parentheses.
  withContacts.contactNames = {{"5551234567", "Jane Roe"}};
  Conversation one{"k", {1}, {jane}, std::nullopt, false, 3, std::nullopt, std::nullopt};
  EXPECT_EQ(exporter(one, withContacts).conversationTitle(), "Conversation with Jane Roe (+1 555-123-4567)");

  // A style-43 chat with a single participant is still a group.
  Conversation lone{"k", {1}, {jane}, std::nullopt, true, 3, std::nullopt, std::nullopt};
  EXPECT_EQ(exporter(lone).conversationTitle(), "Group conversation with +1 555-123-4567");
}

TEST(PDFExporterTextTest, TimeZoneSentences) {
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
  // The static timeZoneDescription is checked against each full sentence. The offsets use the
  // minus sign U+2212 rather than an ASCII hyphen, so a plain hyphen would fail.
  for (const auto& c : cases) {
    EXPECT_EQ(PDFExporter::timeZoneDescription(c.zone, c.from, c.to), c.sentence) << c.zone;
  }
}

TEST(PDFExporterTextTest, Plurals) {
  // plural adds s for every count except exactly 1, zero and negatives included, and prints the
  // number without grouping separators.
  EXPECT_EQ(PDFExporter::plural(1, "video"), "1 video");
  EXPECT_EQ(PDFExporter::plural(0, "video"), "0 videos");
  EXPECT_EQ(PDFExporter::plural(2, "message"), "2 messages");
  EXPECT_EQ(PDFExporter::plural(-1, "row"), "-1 rows");
  EXPECT_EQ(PDFExporter::plural(1000000, "page"), "1000000 pages");
}

TEST(PDFExporterTextTest, StoresItsFieldsAndConstants) {
  ExportOptions options;
  options.paperSize = ExportOptions::PaperSize::a4;
  Conversation conversation;
  conversation.id = "id";
  // Built directly with one default message and distinct source values, so each stored member can
  // be checked against what was passed.
  const PDFExporter made(conversation, {Message{}}, options, SourceInfo(1, "h", 2.0, "c", "e"));
  EXPECT_EQ(made.conversation.id, "id");
  EXPECT_EQ(made.messages.size(), 1u);
  EXPECT_EQ(made.options, options);
  EXPECT_EQ(made.source.exportedBy, "e");
  // The layout constants are checked at compile time, so changing one breaks the build instead of
  // a test run.
  static_assert(PDFExporter::margin == 54 && PDFExporter::headerHeight == 22 && PDFExporter::footerHeight == 26);
  static_assert(PDFExporter::bubblePadX == 8 && PDFExporter::bubblePadY == 5 && PDFExporter::maxImageSide == 200);
  // This is the A4 width less two 54-point margins: 595.28 - 108 = 487.28 points of usable width.
  EXPECT_DOUBLE_EQ(pageWidth(made.options.paperSize) - 2 * PDFExporter::margin, 487.28);
}

}  // namespace
}  // namespace quorvel
