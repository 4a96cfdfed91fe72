/*
 * Checks ExportOptions as a value: its defaults, how batesNumber pads the Bates number, how
 * contactKey reduces numbers and addresses to lookup keys, and how the label methods build text
 * from contactNames and the owner fields, with or without an isolate around each name. Other tests
 * check paper-size parsing, equality and hashing, and the exportedBy text of SourceInfo. Each test
 * makes its own values.
 */
#include "QuorvelKit/ExportOptions.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "support/SystemFacts.h"

namespace quorvel {
namespace {

TEST(ExportOptionsTest, DefaultsMatchAFreshExport) {
  const ExportOptions options;
  EXPECT_EQ(options.batesPrefix, "QV");
  EXPECT_EQ(options.batesStart, 1);
  EXPECT_EQ(options.batesDigits, 6);
  EXPECT_EQ(options.timeZone, "America/New_York");  // TZ of the test environment
  EXPECT_EQ(options.ownerName, "Me");
  EXPECT_EQ(options.paperSize, ExportOptions::PaperSize::letter);
  EXPECT_TRUE(options.includeImages);
  EXPECT_EQ(options.appVersion, "1.0");
  // rangeStart is an optional, and it holds no value by default.
  EXPECT_FALSE(options.rangeStart);
}

// Each number is the prefix, then start plus page, zero-padded to batesDigits: start 1 and page 12
// give 13, padded to 000013. Zero or negative digits mean no padding, and a longer number is never
// cut; the largest 64-bit start plus one page is expected in full.
TEST(ExportOptionsTest, BatesNumbers) {
  const struct {
    const char* prefix;
    std::int64_t start;
    int digits;
    std::int64_t page;
    const char* number;
  } cases[] = {
      {"QV", 1, 6, 0, "QV000001"},
      {"QV", 1, 6, 12, "QV000013"},
      {"QV", 0, 6, 0, "QV000000"},
      {"QV", 1234567, 6, 0, "QV1234567"},  // longer than the digits: never cut
      {"QV", 999999, 6, 1, "QV1000000"},
      {"QV", 42, 0, 0, "QV42"},
      {"QV", 42, -3, 0, "QV42"},
      {"", 7, 3, 0, "007"},
      {"ACME-", 100, 6, 2, "ACME-000102"},
      {"QV", 9223372036854775807, 6, 1, "QV9223372036854775808"},  // past the 64-bit range
      {"QV", -5, 4, 0, "QV00-5"},
  };
  for (const auto& c : cases) {
    ExportOptions options;
    options.batesPrefix = c.prefix;
    options.batesStart = c.start;
    options.batesDigits = c.digits;
    EXPECT_EQ(options.batesNumber(c.page), c.number) << c.prefix << " " << c.start << " " << c.page;
  }
}

// Laid out for reading, every name and identifier of a label is an isolate of
// its own, so that a direction control in one cannot reorder the rest.
TEST(ExportOptionsTest, IsolatedLabelsIsolateEachNameAndIdentifier) {
  // First-strong isolate, pop directional isolate, right-to-left override and pop directional
  // formatting, spelled in UTF-8.
  const std::string FSI = "\u2068", PDI = "\u2069", RLO = "\u202E", PDF = "\u202C";
  ExportOptions options;
  options.ownerName = "Me" + RLO;
  options.ownerIdentifier = "+15550001111";
  options.contactNames = {{"5551234567", "Dana " + RLO}};
  const Handle dana{1, "+15551234567", "iMessage"};
  const Handle stranger{2, "x@example.com" + RLO, "iMessage"};
  const NameMarking isolated = NameMarking::isolated;
  // The contact name is found through the key of the handle's number. Its open override gets a PDF
  // before its PDI, and the formatted number sits in an isolate of its own inside the parentheses.
  EXPECT_EQ(options.fullLabel(dana, isolated),
            FSI + "Dana " + RLO + PDF + PDI + " (" + FSI + "+1 555-123-4567" + PDI + ")");
  EXPECT_EQ(options.fullLabel(std::nullopt, isolated),
            FSI + "Me" + RLO + PDF + PDI + " (" + FSI + "+1 555-000-1111" + PDI + ")");
  EXPECT_EQ(options.displayName(stranger, isolated), FSI + "x@example.com" + RLO + PDF + PDI);
  EXPECT_EQ(options.senderName(false, dana, isolated), FSI + "Dana " + RLO + PDF + PDI);
  // For a message not from the owner that has no handle, the fallback text comes back with no
  // isolate.
  EXPECT_EQ(options.senderLabel(false, std::nullopt, isolated), "Unknown sender");
  Conversation group{"k", {1}, {dana, stranger}, std::nullopt, true, 3, std::nullopt, std::nullopt};
  // An unnamed group lists its participants: a known contact gets its full label, an unknown one
  // only its isolated identifier.
  EXPECT_EQ(options.conversationTitle(group, isolated), "Group conversation with " + options.fullLabel(dana, isolated) +
                                                            ", " + FSI + "x@example.com" + RLO + PDF + PDI);
  group.displayName = "Trip" + RLO;
  EXPECT_EQ(options.conversationTitle(group, isolated),
            "Group conversation \u201C" + FSI + "Trip" + RLO + PDF + PDI + "\u201D");
  // Plain labels stay as they were: the CSV and the report show names as they are.
  EXPECT_EQ(options.fullLabel(dana), "Dana " + RLO + " (+1 555-123-4567)");
  EXPECT_EQ(options.conversationTitle(group), "Group conversation \u201CTrip" + RLO + "\u201D");
}

// Addresses are lower-cased in full. Phone numbers keep only their digits, and only the last ten
// when there are more: +44 20 7123 4567 has twelve digits and keeps 2071234567. Text with no
// digits gives an empty key.
TEST(ExportOptionsTest, ContactKeys) {
  const struct {
    const char* text;
    const char* key;
  } cases[] = {
      {"Jane.Doe@Example.COM", "jane.doe@example.com"},
      {"STRASSE@EXAMPLE.DE", "strasse@example.de"},
      {"\u0130STANBUL@example.com", "i\u0307stanbul@example.com"},  // full lower-casing, not Turkish rules
      {"+1 (555) 123-4567", "5551234567"},
      {"5551234567", "5551234567"},
      {"+44 20 7123 4567", "2071234567"},
      {"555-1234", "5551234"},
      {"12345678901234", "5678901234"},
      {"+1 555 123 456", "1555123456"},  // ten digits: all kept
      {"no digits here", ""},
      {"", ""},
      {"\u0661\u0662\u0663", "\u0661\u0662\u0663"},  // other numerals count
      {"12\xFF"
       "34",
       "1234"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExportOptions::contactKey(c.text), c.key) << c.text;
  }
}

// Without contactNames a handle shows its formatted number. With them, fullLabel gives the name
// followed by the identifier in parentheses, and displayName gives the name alone.
TEST(ExportOptionsTest, LabelsAndDisplayNames) {
  const Handle jane{1, "+15551234567", "iMessage"};
  const Handle unknown{2, "+15559876543", "SMS"};
  const Handle mail{3, "Bob@Example.com", "iMessage"};

  ExportOptions options;
  EXPECT_EQ(options.fullLabel(jane), "+1 555-123-4567");
  EXPECT_EQ(options.displayName(jane), "+1 555-123-4567");
  EXPECT_EQ(options.fullLabel(std::nullopt), "Me");
  EXPECT_EQ(options.displayName(std::nullopt), "Me");

  options.contactNames = {{"5551234567", "Jane Roe"}, {"bob@example.com", "Bob"}};
  options.ownerName = "Alex";
  options.ownerIdentifier = "+1 (555) 000-1111";
  EXPECT_EQ(options.fullLabel(jane), "Jane Roe (+1 555-123-4567)");
  EXPECT_EQ(options.displayName(jane), "Jane Roe");
  EXPECT_EQ(options.fullLabel(unknown), "+1 555-987-6543");  // no entry: identifier display
  EXPECT_EQ(options.displayName(unknown), "+1 555-987-6543");
  // The address matches its entry through the lower-cased key, yet the label shows the identifier
  // as stored.
  EXPECT_EQ(options.fullLabel(mail), "Bob (Bob@Example.com)");
  EXPECT_EQ(options.fullLabel(std::nullopt), "Alex (+1 555-000-1111)");
  EXPECT_EQ(options.displayName(std::nullopt), "Alex");  // never the owner's number

  options.ownerIdentifier = "alex@example.com";
  EXPECT_EQ(options.fullLabel(std::nullopt), "Alex (alex@example.com)");
}

// paperSize returns an empty optional for anything but the exact lower-case raw values. Widths and
// heights are in points.
TEST(ExportOptionsTest, PaperSizesFromExactRawValuesOnly) {
  EXPECT_EQ(paperSize("a4"), ExportOptions::PaperSize::a4);
  EXPECT_EQ(paperSize("letter"), ExportOptions::PaperSize::letter);
  EXPECT_FALSE(paperSize("A4"));
  EXPECT_FALSE(paperSize("Letter"));
  EXPECT_FALSE(paperSize(""));
  EXPECT_STREQ(rawValue(ExportOptions::PaperSize::a4), "a4");
  EXPECT_DOUBLE_EQ(pageWidth(ExportOptions::PaperSize::letter), 612);
  EXPECT_DOUBLE_EQ(pageHeight(ExportOptions::PaperSize::letter), 792);
  EXPECT_DOUBLE_EQ(pageWidth(ExportOptions::PaperSize::a4), 595.28);
  EXPECT_DOUBLE_EQ(pageHeight(ExportOptions::PaperSize::a4), 841.89);
}

// Changing only contactNames or only rangeEnd makes the values unequal, and an unordered_set keeps
// both, so the hash has to agree with equality.
TEST(ExportOptionsTest, ValuesCompareAndHashByEveryField) {
  ExportOptions a;
  ExportOptions b;
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<ExportOptions>{}(a), std::hash<ExportOptions>{}(b));
  b.contactNames["1"] = "x";
  EXPECT_NE(a, b);
  b = a;
  b.rangeEnd = 5;
  EXPECT_NE(a, b);
  std::unordered_set<ExportOptions> set = {a, b};
  EXPECT_EQ(set.size(), 2u);

  ExportResult r1;
  ExportResult r2;
  r2.pageForMessage[7] = 1;
  EXPECT_NE(r1, r2);
  EXPECT_NE(std::hash<ExportResult>{}(r1), std::hash<ExportResult>{}(r2));
}

// With no exportedBy argument, SourceInfo fills in the default built from the login name and the
// system version. A given text is kept as it is, and it makes the two values differ.
TEST(SourceInfoTest, ExportedByNamesLinuxTheUserAndTheSystem) {
  const SourceInfo source(10, "abc", std::nullopt, "host");
  EXPECT_EQ(source.exportedBy, SourceInfo::defaultExportedBy());
  EXPECT_EQ(source.exportedBy, "Linux user " + detail::loginName() + " on " + detail::systemVersion());
  EXPECT_FALSE(detail::loginName().empty());

  const SourceInfo given(10, "abc", 5.0, "host", "Examiner");
  EXPECT_EQ(given.exportedBy, "Examiner");
  EXPECT_NE(source, given);
}

}  // namespace
}  // namespace quorvel
