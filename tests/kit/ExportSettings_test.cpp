/*
 * Checks how options turns the editable ExportSettings into ExportOptions, given the contact names
 * and a count of skipped rows. It covers which texts are trimmed, the fallbacks for owner name,
 * Bates start and time zone, and how a limited date range widens to whole days. It also checks the
 * shared list of common time zones and the title and export-name helpers. Day boundaries follow
 * the system zone, so the expected values assume the tests run in America/New_York.
 */
#include "QuorvelKit/ExportSettings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "QuorvelKit/Clock.h"
#include "QuorvelKit/Formatting.h"

namespace quorvel {
namespace {

// The tests run with TZ=America/New_York.
Instant utc(double unixSeconds) { return unixSeconds - kReferenceDateUnixOffset; }

// The constructor reads the clock, so the test brackets it between two readings instead of
// expecting an exact instant.
TEST(ExportSettingsTest, InitialValues) {
  const Instant before = currentInstant();
  const ExportSettings settings;
  const Instant after = currentInstant();
  // The range starts as the moment the settings were made, on both ends.
  EXPECT_GE(settings.rangeStart, before);
  EXPECT_LE(settings.rangeStart, after);
  EXPECT_EQ(settings.rangeEnd, settings.rangeStart);
  EXPECT_TRUE(settings.caseTitle.empty() && settings.exhibitLabel.empty() && settings.ownerIdentifier.empty());
  EXPECT_EQ(settings.paperSize, ExportOptions::PaperSize::letter);
  EXPECT_EQ(settings.ownerName, "Me");
  EXPECT_EQ(settings.batesPrefix, "QV");
  EXPECT_EQ(settings.batesStart, 1);
  EXPECT_TRUE(settings.includeImages);
  EXPECT_TRUE(settings.writeDeclaration);
  EXPECT_FALSE(settings.writeRSMF);
  EXPECT_EQ(settings.timeZoneID, "America/New_York");
  EXPECT_FALSE(settings.limitDates);
}

TEST(ExportSettingsTest, OptionsTrimTextsButKeepTheOwnerNameAsTyped) {
  ExportSettings settings;
  settings.caseTitle = " \tDoe v. Roe \t";
  settings.exhibitLabel = "  Exhibit 4 ";
  settings.ownerIdentifier = " +15551234567 ";
  settings.batesPrefix = " ABC ";
  settings.ownerName = "  Alex  ";
  settings.paperSize = ExportOptions::PaperSize::a4;
  settings.includeImages = false;
  settings.writeDeclaration = false;
  settings.writeRSMF = true;
  settings.timeZoneID = "Europe/Paris";
  const std::map<std::string, std::string> contacts = {{"5551234567", "Jane"}};

  // Spaces and tabs are trimmed from the case title, exhibit label, owner identifier and Bates
  // prefix, but not from the owner name. batesDigits comes out as 6, and with limitDates off both
  // range ends stay empty.
  const ExportOptions made = options(settings, contacts, 4);
  EXPECT_EQ(made.caseTitle, "Doe v. Roe");
  EXPECT_EQ(made.exhibitLabel, "Exhibit 4");
  EXPECT_EQ(made.ownerIdentifier, "+15551234567");
  EXPECT_EQ(made.batesPrefix, "ABC");
  EXPECT_EQ(made.ownerName, "  Alex  ");
  EXPECT_EQ(made.batesDigits, 6);
  EXPECT_EQ(made.paperSize, ExportOptions::PaperSize::a4);
  EXPECT_FALSE(made.includeImages);
  EXPECT_FALSE(made.writeDeclaration);
  EXPECT_TRUE(made.writeRSMF);
  EXPECT_EQ(made.timeZone, "Europe/Paris");
  EXPECT_EQ(made.contactNames, contacts);
  EXPECT_EQ(made.skippedRows, 4);
  EXPECT_EQ(made.appVersion, "1.0");  // project(VERSION 1.0)
  EXPECT_FALSE(made.rangeStart);
  EXPECT_FALSE(made.rangeEnd);
  EXPECT_EQ(made, options(settings, contacts, 4));  // reading twice gives equal values

  settings.caseTitle = "\nTitle\n";  // line breaks are not trimmed
  EXPECT_EQ(options(settings, {}, 0).caseTitle, "\nTitle\n");
}

TEST(ExportSettingsTest, OwnerNameBatesStartAndTimeZoneFallbacks) {
  const struct {
    const char* ownerName;
    std::int64_t batesStart;
    const char* zone;
    const char* madeName;
    std::int64_t madeStart;
    const char* madeZone;
  } cases[] = {
      {"", 1, "UTC", "Me", 1, "UTC"},
      {" \t ", 0, "America/Chicago", "Me", 0, "America/Chicago"},
      {"Pat", -7, "Nowhere/Special", "Pat", 0, "America/New_York"},
      {"Pat", 250, "", "Pat", 250, "America/New_York"},
  };
  // A blank owner name falls back to Me. A negative Bates start is raised to 0, while 0 and above
  // pass unchanged. An empty or unknown zone falls back to the system zone. For example, the third
  // row turns -7 into 0.
  for (const auto& c : cases) {
    ExportSettings settings;
    settings.ownerName = c.ownerName;
    settings.batesStart = c.batesStart;
    settings.timeZoneID = c.zone;
    const ExportOptions made = options(settings, {}, 0);
    EXPECT_EQ(made.ownerName, c.madeName) << c.ownerName;
    EXPECT_EQ(made.batesStart, c.madeStart) << c.batesStart;
    EXPECT_EQ(made.timeZone, c.madeZone) << c.zone;
  }
}

TEST(ExportSettingsTest, DateRangeCoversWholeDaysInTheSystemZone) {
  ExportSettings settings;
  settings.limitDates = true;
  settings.timeZoneID = "Asia/Tokyo";     // not used for the day boundaries
  settings.rangeStart = utc(1709647629);  // 2024-03-05 09:07:09 EST
  settings.rangeEnd = utc(1710259200);    // 2024-03-12 12:00:00 EDT (after the change)
  // The start moves back to the first second of its local day and the end moves forward to the
  // last second, so both end days are covered in full. The chosen time zone plays no part.
  const ExportOptions made = options(settings, {}, 0);
  EXPECT_EQ(made.rangeStart, utc(1709614800));  // 2024-03-05 00:00:00 EST
  EXPECT_EQ(made.rangeEnd, utc(1710302399));    // 2024-03-12 23:59:59 EDT

  // The day of the spring change has 23 hours.
  EXPECT_EQ(startOfDay(utc(1710086400)), utc(1710046800));  // 2024-03-10 12:00 EDT -> 00:00 EST
  EXPECT_EQ(endOfDay(utc(1710086400)), utc(1710129599));    // 2024-03-10 23:59:59 EDT
  // An instant already at the last second of its day is its own end of day.
  EXPECT_EQ(endOfDay(utc(1710129599)), utc(1710129599));
}

TEST(ExportSettingsTest, CommonTimeZonesBeginWithTheSystemZoneOnce) {
  // The list is built once: the address check below expects the same object from every call.
  const auto& zones = commonTimeZones();
  ASSERT_EQ(zones.size(), 10u);  // America/New_York is one of the ten
  EXPECT_EQ(zones.front(), "America/New_York");
  EXPECT_EQ(std::count(zones.begin(), zones.end(), "America/New_York"), 1);
  EXPECT_EQ(zones.back(), "UTC");
  EXPECT_EQ(zones[1], "America/Chicago");
  for (const auto& zone : zones) EXPECT_TRUE(Formatting::isKnownTimeZone(zone)) << zone;
  EXPECT_EQ(&zones, &commonTimeZones());
}

TEST(ExportSettingsTest, TitlesAndExportNames) {
  const Handle jane{5, "+15551234567", "iMessage"};
  const Handle bob{6, "bob@example.com", "iMessage"};
  ExportOptions opts;
  opts.contactNames = {{"5551234567", "Jane Roe"}};

  const Conversation pair{"k", {1}, {jane, bob}, std::nullopt, true, 1, std::nullopt, std::nullopt};
  // Without a display name, the title joins each participant's display name with a comma. A
  // participant shows its contact name where one is known, otherwise its formatted number, and an
  // address appears as it is.
  EXPECT_EQ(title(pair, opts), "Jane Roe, bob@example.com");
  EXPECT_EQ(title(pair, ExportOptions{}), "+1 555-123-4567, bob@example.com");
  const Conversation named{"k", {1}, {jane, bob}, "Book club", true, 1, std::nullopt, std::nullopt};
  EXPECT_EQ(title(named, opts), "Book club");

  // 2024-03-05 00:30 in Tokyo is still 2024-03-04 in UTC.
  EXPECT_EQ(exportName("Book club", utc(1709566200)), "Book club \u2014 texts 2024-03-04");
  EXPECT_EQ(exportName("Trip / Plans", utc(1709647629)), "Trip / Plans \u2014 texts 2024-03-05");
}

}  // namespace
}  // namespace quorvel
