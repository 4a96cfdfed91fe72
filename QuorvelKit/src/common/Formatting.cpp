#include "QuorvelKit/Formatting.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

#include "support/Unicode.h"
#include "support/Utf8.h"

namespace quorvel::Formatting {

namespace {

icu::UnicodeString unicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
  std::string result;
  text.toUTF8String(result);
  return result;
}

// ICU counts milliseconds since 1970; the model counts seconds since 2001.
UDate icuDate(Instant instant) { return (instant + kReferenceDateUnixOffset) * 1000.0; }

// ICU's stand-in for identifiers it does not know; it behaves as UTC.
constexpr const char* kUnknownZone = "Etc/Unknown";

std::unique_ptr<icu::TimeZone> makeZone(std::string_view identifier) {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(unicode(identifier)));
  if (!zone) zone.reset(icu::TimeZone::getGMT()->clone());
  return zone;
}

// The earliest and latest instants ICU's calendar counts, in its milliseconds;
// beyond them it would write its last representable date instead.
constexpr UDate kEarliestDate = -184303902528000000.0;
constexpr UDate kLatestDate = 183882168921600000.0;

// The positions of the year field ("y" runs outside quoted literals).
std::vector<std::pair<std::int32_t, std::int32_t>> yearFields(const icu::UnicodeString& pattern) {
  std::vector<std::pair<std::int32_t, std::int32_t>> fields;
  bool quoted = false;
  for (std::int32_t i = 0; i < pattern.length();) {
    const char16_t c = pattern.charAt(i);
    if (c == u'\'') {
      quoted = !quoted;
      ++i;
    } else if (!quoted && c == u'y') {
      const std::int32_t start = i;
      while (i < pattern.length() && pattern.charAt(i) == u'y') ++i;
      fields.emplace_back(start, i - start);
    } else {
      ++i;
    }
  }
  return fields;
}

// The pattern with every year field replaced by `replacement`.
icu::UnicodeString replacingYear(const icu::UnicodeString& pattern, const icu::UnicodeString& replacement) {
  icu::UnicodeString result = pattern;
  const auto fields = yearFields(pattern);
  for (auto field = fields.rbegin(); field != fields.rend(); ++field) {
    result.replace(field->first, field->second, replacement);
  }
  return result;
}

// A year field followed by "-" writes a numeric date (2024-03-05).
bool hasNumericYear(const icu::UnicodeString& pattern) {
  for (const auto& [start, length] : yearFields(pattern)) {
    if (start + length < pattern.length() && pattern.charAt(start + length) == u'-') return true;
  }
  return false;
}

}  // namespace

// Years 1 to 9999 are written by the pattern as given. A numeric date of any
// other year gets ISO 8601's expanded year: its sign and at least six digits
// of the astronomical year (1 BC is +000000, 2 BC -000001). A written-out date
// before year 1 gets the era after its year ("Nov 16, 29689 BC"). Either way no
// date reads as another, as a bare "29689" or "0000" would.
struct DateFormatter::Impl {
  icu::UnicodeString pattern;
  bool hasYear = false;
  bool numericYear = false;
  std::unique_ptr<icu::TimeZone> zone;
  std::unique_ptr<icu::SimpleDateFormat> format;
  // Made when first needed: most exports never meet such a year.
  std::unique_ptr<icu::SimpleDateFormat> expandedPositive;
  std::unique_ptr<icu::SimpleDateFormat> expandedNegative;
  std::unique_ptr<icu::SimpleDateFormat> withEra;

  std::unique_ptr<icu::SimpleDateFormat> make(const icu::UnicodeString& text) const {
    UErrorCode status = U_ZERO_ERROR;
    auto made = std::make_unique<icu::SimpleDateFormat>(text, icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return nullptr;
    // The Gregorian calendar throughout, also before its adoption in 1582, as
    // ISO 8601 counts days: every output then names the same day.
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone->clone(), icu::Locale("en_US_POSIX"), status);
    calendar->setGregorianChange(kEarliestDate, status);
    if (U_FAILURE(status)) return nullptr;
    made->adoptCalendar(calendar.release());
    return made;
  }

  const icu::SimpleDateFormat& formatFor(UDate date) {
    // Well inside years 1 to 9999 in every zone (offsets stay within a day):
    // the pattern as given, without working out the year.
    constexpr UDate kSafelyAfterYearOne = -62135596800000.0 + 2 * 86400000.0;
    constexpr UDate kSafelyBeforeYear10000 = 253402300800000.0 - 2 * 86400000.0;
    if (!hasYear || (date > kSafelyAfterYearOne && date < kSafelyBeforeYear10000)) return *format;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(format->getCalendar()->clone());
    calendar->setTime(date, status);
    const std::int32_t year = calendar->get(UCAL_EXTENDED_YEAR, status);
    if (U_FAILURE(status) || (year >= 1 && year <= 9999)) return *format;
    std::unique_ptr<icu::SimpleDateFormat>* chosen = nullptr;
    icu::UnicodeString field;
    if (numericYear) {
      chosen = year < 0 ? &expandedNegative : &expandedPositive;
      field = year < 0 ? u"uuuuuu" : u"'+'uuuuuu";
    } else if (year < 1) {
      chosen = &withEra;
      field = u"yyyy G";
    }
    if (chosen == nullptr) return *format;
    if (!*chosen) *chosen = make(replacingYear(pattern, field));
    return *chosen ? **chosen : *format;
  }
};

DateFormatter::DateFormatter(std::string_view pattern, std::string_view timeZone) : impl_(new Impl) {
  impl_->pattern = unicode(pattern);
  impl_->hasYear = !yearFields(impl_->pattern).empty();
  impl_->numericYear = hasNumericYear(impl_->pattern);
  impl_->zone = makeZone(timeZone);
  impl_->format = impl_->make(impl_->pattern);
  if (!impl_->format) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat check(impl_->pattern, icu::Locale("en_US_POSIX"), status);
    throw std::invalid_argument("Unusable date pattern \"" + std::string(pattern) + "\": " + u_errorName(status));
  }
}

DateFormatter::~DateFormatter() = default;
DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;

std::string DateFormatter::string(Instant instant) const {
  if (!impl_ || !std::isfinite(instant)) return "";
  const UDate date = icuDate(instant);
  if (date < kEarliestDate || date > kLatestDate) return "";
  icu::UnicodeString text;
  impl_->formatFor(date).format(date, text);
  return utf8(text);
}

DateFormatter formatter(std::string_view pattern, std::string_view timeZone) {
  return DateFormatter(pattern, timeZone);
}

std::string iso8601UTC(Instant instant) {
  thread_local const DateFormatter utc("yyyy-MM-dd'T'HH:mm:ss'Z'", "UTC");
  return utc.string(instant);
}

std::string identifier(std::string_view text) {
  std::string repaired = detail::repairUtf8(text);
  // "Begins with +1" compares whole characters: a "1" carrying a combining
  // mark is another character.
  const auto characters = detail::graphemes(repaired);
  const bool plusOne = characters.size() >= 2 && characters[0] == "+" && characters[1] == "1";
  const auto numeric = detail::numericCharacters(repaired);
  if (!plusOne || numeric.size() != 11) return repaired;
  auto run = [&](std::size_t from, std::size_t to) {
    std::string part;
    for (std::size_t i = from; i <= to; ++i) part += numeric[i];
    return part;
  };
  return "+1 " + run(1, 3) + "-" + run(4, 6) + "-" + run(7, 10);
}

std::string offset(std::string_view timeZone, Instant at) {
  std::int32_t raw = 0;
  std::int32_t dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  if (std::isfinite(at)) makeZone(timeZone)->getOffset(icuDate(at), false, raw, dst, status);
  std::int64_t seconds = U_SUCCESS(status) ? (static_cast<std::int64_t>(raw) + dst) / 1000 : 0;
  const char* sign = seconds < 0 ? "\u2212" : "+";
  const std::int64_t magnitude = seconds < 0 ? -seconds : seconds;
  char text[48];
  std::snprintf(text, sizeof text, "UTC%s%02lld:%02lld", sign, static_cast<long long>(magnitude / 3600),
                static_cast<long long>(magnitude % 3600 / 60));
  return text;
}

std::string currentTimeZone() {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  icu::UnicodeString id;
  if (zone) zone->getID(id);
  std::string result = utf8(id);
  if (result.empty() || result == kUnknownZone) return "UTC";
  return result;
}

bool isKnownTimeZone(std::string_view timeZone) {
  if (timeZone.empty()) return false;
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(unicode(timeZone)));
  icu::UnicodeString id;
  if (zone) zone->getID(id);
  return zone && utf8(id) != kUnknownZone;
}

}  // namespace quorvel::Formatting
