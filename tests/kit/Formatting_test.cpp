#include "QuorvelKit/Formatting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvel {
namespace {

// 2024-01-15 12:00:00 UTC and 2024-07-15 12:00:00 UTC.
constexpr Instant kWinter = 1705320000.0 - kReferenceDateUnixOffset;
constexpr Instant kSummer = 1721044800.0 - kReferenceDateUnixOffset;

TEST(FormattingTest, IdentifierFormatsOnlyPlusOneWithElevenDigits) {
  const struct {
    const char* stored;
    const char* shown;
  } cases[] = {
      {"+15551234567", "+1 555-123-4567"},
      {"+1 (555) 123-4567", "+1 555-123-4567"},
      {"+1-555-123-4567", "+1 555-123-4567"},
      {"15551234567", "15551234567"},            // no plus sign
      {"+1555123456", "+1555123456"},            // ten digits only
      {"+155512345678", "+155512345678"},        // twelve digits
      {"+442071234567", "+442071234567"},        // another country
      {"+1 555 123 4567 x", "+1 555-123-4567"},  // letters are not numeric
      {"jane@example.com", "jane@example.com"},
      {"12345", "12345"},
      {"", ""},
      // Arabic-Indic digits are numeric characters and are kept as written.
      {"+1\u0665\u0665\u0665\u0661\u0662\u0663\u0664\u0665\u0666\u0667",
       "+1 \u0665\u0665\u0665-\u0661\u0662\u0663-\u0664\u0665\u0666\u0667"},
      {"+1555\xFF"
       "1234567",
       "+1 555-123-4567"},  // ill-formed byte replaced, not a digit
      {"a\xC3", "a\uFFFD"},
      // "+1" compares whole characters: a 1 with a combining mark is not "1".
      {"+1\u03015551234567", "+1\u03015551234567"},
      {"+\u03011555123456", "+\u03011555123456"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Formatting::identifier(c.stored), c.shown) << c.stored;
  }
}

TEST(FormattingTest, OffsetUsesUnicodeMinusAndKeepsMinutes) {
  const struct {
    const char* zone;
    Instant at;
    const char* text;
  } cases[] = {
      {"UTC", kWinter, "UTC+00:00"},
      {"Europe/London", kWinter, "UTC+00:00"},
      {"Europe/London", kSummer, "UTC+01:00"},
      {"America/New_York", kWinter, "UTC\u221205:00"},
      {"America/New_York", kSummer, "UTC\u221204:00"},
      {"Asia/Kolkata", kWinter, "UTC+05:30"},
      {"Asia/Kathmandu", kWinter, "UTC+05:45"},
      {"Pacific/Chatham", kWinter, "UTC+13:45"},
      {"America/St_Johns", kWinter, "UTC\u221203:30"},
      {"Pacific/Marquesas", kWinter, "UTC\u221209:30"},
      {"No/Such_Zone", kWinter, "UTC+00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Formatting::offset(c.zone, c.at), c.text) << c.zone;
  }
  EXPECT_EQ(Formatting::offset("America/New_York", kWinter).find('-'), std::string::npos);
}

TEST(FormattingTest, FormatterWritesPatternsInEnglishWithZoneAbbreviation) {
  const struct {
    const char* pattern;
    const char* zone;
    Instant at;
    const char* text;
  } cases[] = {
      {"EEEE, MMMM d, yyyy", "America/Chicago", kWinter, "Monday, January 15, 2024"},
      {"MMM d, yyyy h:mm:ss a zzz", "America/Chicago", kWinter, "Jan 15, 2024 6:00:00 AM CST"},
      {"MMM d, yyyy h:mm:ss a zzz", "America/Chicago", kSummer, "Jul 15, 2024 7:00:00 AM CDT"},
      {"MMM d, h:mm a zzz", "America/Los_Angeles", kSummer + 3600 * 8, "Jul 15, 1:00 PM PDT"},
      {"yyyy-MM-dd HH:mm:ss zzz", "America/New_York", kWinter + 9, "2024-01-15 07:00:09 EST"},
      {"yyyy-MM-dd HH:mm:ss zzz", "UTC", kWinter, "2024-01-15 12:00:00 UTC"},
      // A date before the reference date, and fractions of a second dropped.
      {"yyyy-MM-dd HH:mm:ss", "UTC", -0.5, "2000-12-31 23:59:59"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Formatting::formatter(c.pattern, c.zone).string(c.at), c.text) << c.pattern << " " << c.zone;
  }
}

TEST(FormattingTest, DatesBeforeYearOneAndAfterNineThousandNineHundredNinetyNineReadAsThemselves) {
  // 29689 BC in the proleptic Gregorian calendar; 1 BC; a day of 1582 that the
  // Julian calendar would have written ten days earlier; the first day of 10000.
  constexpr Instant kFarBack = -999'999'999'999.0;
  constexpr Instant kOneBC = -63145526400.0 + 86400 * 40;
  constexpr Instant kBeforeGregory = -13197600000.0 - kReferenceDateUnixOffset + 86400 * 3;
  constexpr Instant kYear10000 = 253402300800.0 - kReferenceDateUnixOffset;
  const struct {
    const char* pattern;
    Instant at;
    const char* text;
  } cases[] = {
      {"MMM d, yyyy h:mm:ss a zzz", kFarBack, "Apr 6, 29689 BC 10:13:21 PM UTC"},
      {"EEEE, MMMM d, yyyy", kFarBack, "Saturday, April 6, 29689 BC"},
      {"yyyy-MM-dd HH:mm:ss zzz", kFarBack, "-029688-04-06 22:13:21 UTC"},
      {"MMM d, h:mm a zzz", kFarBack, "Apr 6, 10:13 PM UTC"},
      {"MMM d, yyyy h:mm:ss a zzz", kOneBC, "Feb 10, 0001 BC 12:00:00 AM UTC"},
      {"yyyy-MM-dd HH:mm:ss zzz", kOneBC, "+000000-02-10 00:00:00 UTC"},
      {"yyyy-MM-dd", kBeforeGregory, "1551-10-18"},
      {"MMM d, yyyy h:mm:ss a zzz", kYear10000, "Jan 1, 10000 12:00:00 AM UTC"},
      {"yyyy-MM-dd HH:mm:ss zzz", kYear10000, "+010000-01-01 00:00:00 UTC"},
      // A quoted "y" is text, not the year.
      {"'y' yyyy", kFarBack, "y 29689 BC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Formatting::formatter(c.pattern, "UTC").string(c.at), c.text) << c.pattern << " " << c.at;
  }
  EXPECT_EQ(Formatting::iso8601UTC(kFarBack), "-029688-04-06T22:13:21Z");
  // The same formatter goes back to the plain form for ordinary years.
  const auto format = Formatting::formatter("yyyy-MM-dd", "America/New_York");
  EXPECT_EQ(format.string(kOneBC), "+000000-02-09");
  EXPECT_EQ(format.string(kWinter), "2024-01-15");
}

TEST(FormattingTest, FormatterIgnoresTheProcessLocale) {
  // The tests run with LANG=C.UTF-8; a different default locale must not
  // change month names or digits.
  EXPECT_EQ(Formatting::formatter("MMMM", "UTC").string(kSummer), "July");
}

TEST(FormattingTest, FormatterSurvivesOddInstants) {
  const auto format = Formatting::formatter("yyyy-MM-dd", "UTC");
  EXPECT_EQ(format.string(std::numeric_limits<double>::quiet_NaN()), "");
  EXPECT_EQ(format.string(std::numeric_limits<double>::infinity()), "");
  // Beyond the calendar's range nothing is written, rather than its last date.
  EXPECT_EQ(format.string(1e300), "");
  EXPECT_EQ(format.string(-1e15), "");
  EXPECT_EQ(Formatting::offset("UTC", std::numeric_limits<double>::quiet_NaN()), "UTC+00:00");
}

TEST(FormattingTest, Iso8601IsUtcWithWholeSeconds) {
  EXPECT_EQ(Formatting::iso8601UTC(1709647629.75 - kReferenceDateUnixOffset), "2024-03-05T14:07:09Z");
  EXPECT_EQ(Formatting::iso8601UTC(0), "2001-01-01T00:00:00Z");
}

TEST(FormattingTest, TimeZonesFollowTheSystemAndTheData) {
  // The test environment sets TZ=America/New_York.
  EXPECT_EQ(Formatting::currentTimeZone(), "America/New_York");
  EXPECT_TRUE(Formatting::isKnownTimeZone("Europe/Paris"));
  EXPECT_TRUE(Formatting::isKnownTimeZone("UTC"));
  EXPECT_FALSE(Formatting::isKnownTimeZone("Mars/Olympus_Mons"));
  EXPECT_FALSE(Formatting::isKnownTimeZone(""));
  EXPECT_FALSE(Formatting::isKnownTimeZone("Etc/Unknown"));
}

}  // namespace
}  // namespace quorvel
