/*
 * Tests CSV export. escapeCSV turns each value into one field, guarding formula starters with an
 * apostrophe and quoting fields that hold commas, quotes or line breaks. csv writes the header,
 * then one CRLF-ended row per message with page label, UTC and export-zone dates, direction,
 * sender, attachment and reaction lists, and edit and unsend dates. The missing-attachment report
 * is assembled from its own header and rows through csvText.
 */
#include <gtest/gtest.h>

#include "QuorvelKit/ExportBundle.h"

namespace quorvel {
namespace {

// Eighteen columns, so every row holds seventeen commas.
constexpr const char* kHeader =
    "page,date_utc,date_local,direction,sender,service,text,attachments,reactions,edited,unsent,guid,in_reply_to_guid,"
    "delivered,read,send_error,deleted,earlier_versions\r\n";

// 2024-03-05 14:07:09 UTC.
constexpr Instant kMarch = 1709647629.0 - kReferenceDateUnixOffset;

// "=" and "@" always get an apostrophe; "+" or "-" stays bare only before nothing, a number
// (Unicode numerals included) or a telephone number such as "+1 (555) 201-0000". Commas, quotes
// and each line break below force quotes but a tab does not; inner quotes double and the
// apostrophe goes inside the quotes. "-1,000" is a number, so it gets no guard, yet it is quoted
// for its comma.
TEST(EscapeCSVTest, FormulaGuardAndQuoting) {
  const struct {
    std::string value;
    std::string field;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"=SUM(A1:A2)", "'=SUM(A1:A2)"},
      {"@cmd", "'@cmd"},
      // A sign stays bare only before a plain number or a telephone number.
      {"-5", "-5"},
      {"+44 20", "+44 20"},
      {"+44 20 7946 0958", "+44 20 7946 0958"},
      {"+1 (555) 201-0000", "+1 (555) 201-0000"},
      {"-1.5", "-1.5"},
      {"-1,000", "\"-1,000\""},
      {"+1/2", "+1/2"},
      {"+", "+"},
      {"-", "-"},
      {"-\u0663", "-\u0663"},  // Arabic-Indic three is numeric
      {"-\u00BD", "-\u00BD"},  // vulgar fraction one half is numeric
      {"- item", "'- item"},
      {"-x", "'-x"},
      {"+A1", "'+A1"},
      {"--", "'--"},
      {"- ", "'- "},  // blanks without a number
      {"+\u00BD cup of sugar", "'+\u00BD cup of sugar"},
      {"-2+3+cmd|' /C calc'!A0", "'-2+3+cmd|' /C calc'!A0"},
      {"+1+HYPERLINK(\"http://x\")", "\"'+1+HYPERLINK(\"\"http://x\"\")\""},
      {"+ cmd|' /C calc'!A0", "'+ cmd|' /C calc'!A0"},
      {"-\u00A0x", "'-\u00A0x"},    // only the plain blank counts
      {"-1\u00A02", "'-1\u00A02"},  // in numbers too
      {"-e\u0301", "'-e\u0301"},
      {"-5\u0301", "'-5\u0301"},  // a digit with a mark is no plain number
      {"=\u0301x", "=\u0301x"},   // "=" with a mark is another character
      {"\t=1", "\t=1"},           // other formula starters are not treated
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"=\"x\",y", "\"'=\"\"x\"\",y\""},  // apostrophe inside the quotes
      {"line\nbreak", "\"line\nbreak\""},
      {"crlf\r\n", "\"crlf\r\n\""},
      {"cr\r", "\"cr\r\""},
      {"vt\x0B", "\"vt\x0B\""},
      {"ff\x0C", "\"ff\x0C\""},
      {"nel\u0085", "\"nel\u0085\""},
      {"ls\u2028", "\"ls\u2028\""},
      {"ps\u2029", "\"ps\u2029\""},
      {"only\ttab", "only\ttab"},
      // A comma or quote carrying a combining mark still needs the quotes.
      {"a,\u0301b", "\"a,\u0301b\""},
      {"a\"\u0301b", "\"a\"\"\u0301b\""},
      {"bad\xFF", "bad\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExportBundle::escapeCSV(c.value), c.field) << c.value;
  }
}

TEST(CSVTest, NoMessagesGivesTheHeaderLineOnly) {
  // With no messages only the header line is written.
  EXPECT_EQ(ExportBundle::csv({}, ExportResult{}, ExportOptions{}, {}), kHeader);
}

// Page labels are the page number plus one, zero-padded: page 3 gives QV000004 and page 1 gives
// QV000002, while message 12, with no page, gets an empty field. Local dates follow the export
// zone, six hours behind here (14:07:09Z is 08:07:09 CST). An event's text comes from its kind,
// not from text, and its sender column reads "event".
TEST(CSVTest, RowsOfMessages) {
  const Handle jane{5, "+15551234567", "iMessage"};
  const Handle stranger{6, "+15550000000", "SMS"};

  Message sent;
  sent.id = 10;
  sent.date = kMarch;
  sent.isFromMe = true;
  sent.service = "iMessage";
  sent.text = "=HYPERLINK(\"x\")";
  sent.editedDate = kMarch + 60;
  Attachment copied{
      812, std::filesystem::path("/m/Attachments/IMG_0012.jpeg"), "IMG_0012.jpeg", "image/jpeg", std::nullopt, 10};
  Attachment missing{813, std::nullopt, "IMG_0013.mov", "video/quicktime", std::nullopt, 20};
  sent.attachments = {copied, missing};
  // From me gives "Me", a known handle the contact name, an unknown handle its formatted number,
  // an emoji reaction without an emoji nothing after the colon, and no handle "Unknown sender".
  sent.reactions = {Reaction{ReactionKind::loved, std::nullopt, std::nullopt, true, kMarch},
                    Reaction{ReactionKind::laughed, std::nullopt, jane, false, kMarch},
                    Reaction{ReactionKind::emoji, "\U0001F525", stranger, false, kMarch},
                    Reaction{ReactionKind::emoji, std::nullopt, jane, false, kMarch},
                    Reaction{ReactionKind::liked, std::nullopt, std::nullopt, false, kMarch}};

  Message received;
  received.id = 11;
  received.date = kMarch + 3600;
  received.senderHandle = jane;
  received.service = "SMS";
  received.text = "Hello, world";
  received.retractedDate = kMarch + 7200;

  Message event;
  event.id = 12;
  event.date = kMarch + 7200;
  event.senderHandle = jane;
  event.kind = Message::Kind::event("Jane named the conversation “Trip”.");
  event.text = "ignored";

  Message noHandle;  // received from someone whose handle is not known: never labelled as the owner
  noHandle.id = 13;
  noHandle.date = kMarch;

  ExportOptions options;
  options.timeZone = "America/Chicago";
  options.ownerIdentifier = "+15550001111";
  // The key lacks the leading +1, yet the expected sender label shows it matching the handle
  // "+15551234567".
  options.contactNames = {{"5551234567", "Jane Roe"}};
  ExportResult result;
  result.pageForMessage = {{10, 3}, {11, 4}, {13, 1}};  // 12 has no page

  // The map gives exported file names by attachment row ID; 813 is absent, so its transfer name is
  // listed instead.
  const std::string text =
      ExportBundle::csv({sent, received, event, noHandle}, result, options, {{812, "QV000004-812-IMG_0012.jpeg"}});
  EXPECT_EQ(text, std::string(kHeader) +
                      "QV000004,2024-03-05T14:07:09Z,2024-03-05 08:07:09 CST,sent,Me (+1 555-000-1111),iMessage,"
                      "\"'=HYPERLINK(\"\"x\"\")\",QV000004-812-IMG_0012.jpeg; IMG_0013.mov,"
                      "Me: Loved; Jane Roe: Laughed at; +1 555-000-0000: \U0001F525; Jane Roe: ; Unknown sender: Liked,"
                      "2024-03-05T14:08:09Z,,,,,,,,\r\n"
                      "QV000005,2024-03-05T15:07:09Z,2024-03-05 09:07:09 CST,received,Jane Roe (+1 555-123-4567),SMS,"
                      "\"Hello, world\",,,,2024-03-05T16:07:09Z,,,,,,,\r\n"
                      ",2024-03-05T16:07:09Z,2024-03-05 10:07:09 CST,received,event,,"
                      "Jane named the conversation “Trip”.,,,,,,,,,,,\r\n"
                      "QV000002,2024-03-05T14:07:09Z,2024-03-05 08:07:09 CST,received,Unknown sender,,,,,,,,,,,,,\r\n");
}

// Kathmandu is 5:45 ahead, so 14:07:09Z becomes 19:52:09, labelled GMT+5:45.
TEST(CSVTest, LocalDatesFollowTheExportZoneOnly) {
  Message message;
  message.id = 1;
  message.date = kMarch;
  ExportOptions options;
  options.timeZone = "Asia/Kathmandu";
  const std::string text = ExportBundle::csv({message}, ExportResult{}, options, {});
  EXPECT_NE(text.find(",2024-03-05T14:07:09Z,2024-03-05 19:52:09 GMT+5:45,"), std::string::npos) << text;
}

TEST(CSVTest, DatesOutsideYearsOneToNineThousandKeepTheirSign) {
  // 1 BC, the last second of 2 BC, some 29,700 years back, and past year 9999.
  // A signed date is no plain number, so the formula guard puts its apostrophe
  // before the sign.
  const struct {
    Instant date;
    const char* utc;
    const char* local;
  } cases[] = {
      {-63145526400.0, "'+000000-01-01T00:00:00Z", "'+000000-01-01 00:00:00 UTC"},
      {-63145526401.0, "'-000001-12-31T23:59:59Z", "'-000001-12-31 23:59:59 UTC"},
      {-999'999'999'999.0, "'-029688-04-06T22:13:21Z", "'-029688-04-06 22:13:21 UTC"},
      {253402300800.0 - kReferenceDateUnixOffset, "'+010000-01-01T00:00:00Z", "'+010000-01-01 00:00:00 UTC"},
      {-62135596800.0 - kReferenceDateUnixOffset, "0001-01-01T00:00:00Z", "0001-01-01 00:00:00 UTC"},
  };
  ExportOptions options;
  options.timeZone = "UTC";
  for (const auto& c : cases) {
    Message message;
    message.id = 1;
    message.date = c.date;
    // editedDate equals date, so the same text also fills the edited column.
    message.editedDate = c.date;
    const std::string text = ExportBundle::csv({message}, ExportResult{}, options, {});
    // Year 1 is written as four plain digits, so it needs neither sign nor apostrophe.
    EXPECT_EQ(text, std::string(kHeader) + "," + c.utc + "," + c.local + ",received,Unknown sender,,,,," + c.utc +
                        ",,,,,,,,\r\n");
  }
}

// The filename column keeps slashes and colons as given, an unnamed attachment falls back to
// "Attachment " plus its row ID, and message IDs may be negative.
TEST(CSVTest, MissingAttachmentsLayout) {
  const Attachment slashy{9, std::nullopt, "a/b:c.jpg", std::nullopt, std::nullopt, 0};
  const Attachment unnamed{10, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0};
  const std::string text = ExportBundle::csvText(
      {ExportBundle::missingAttachmentsHeader(),
       ExportBundle::missingAttachmentRow(77, slashy, "File location not recognized in the selected Messages folder"),
       ExportBundle::missingAttachmentRow(-3, unnamed,
                                          "Original file is not available or readable in the "
                                          "selected Messages folder")});
  EXPECT_EQ(text,
            "message_id,attachment_id,filename,reason\r\n"
            "77,9,a/b:c.jpg,File location not recognized in the selected Messages folder\r\n"
            "-3,10,Attachment 10,Original file is not available or readable in the selected Messages folder\r\n");
}

}  // namespace
}  // namespace quorvel
