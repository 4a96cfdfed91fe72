/*
 * Formats dates, identifiers and time zones for the transcript. DateFormatter hides an ICU
 * SimpleDateFormat, fixed to the en_US_POSIX locale and an adopted zone, behind Impl. identifier
 * reformats numbers that start with +1 and have eleven numerals. offset, currentTimeZone and
 * isKnownTimeZone answer questions about zones, treating unknown or missing zones as UTC.
 */
#include "QuorvelKit/Formatting.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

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
  // A null zone is replaced by a copy of GMT, so callers always get a usable zone.
  if (!zone) zone.reset(icu::TimeZone::getGMT()->clone());
  return zone;
}

}  // namespace

struct DateFormatter::Impl {
  std::unique_ptr<icu::SimpleDateFormat> format;
};

DateFormatter::DateFormatter(std::string_view pattern, std::string_view timeZone) : impl_(new Impl) {
  UErrorCode status = U_ZERO_ERROR;
  impl_->format =
      std::make_unique<icu::SimpleDateFormat>(unicode(pattern), icu::Locale("en_US_POSIX"), status);
  if (U_FAILURE(status)) {
    throw std::invalid_argument("Unusable date pattern \"" + std::string(pattern) + "\": " + u_errorName(status));
  }
  // adoptTimeZone takes ownership, so the unique_ptr releases the zone.
  impl_->format->adoptTimeZone(makeZone(timeZone).release());
}

DateFormatter::~DateFormatter() = default;
DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;

std::string DateFormatter::string(Instant instant) const {
  // A moved-from formatter has no Impl, and NaN or infinite instants cannot be formatted; both
  // give empty text.
  if (!impl_ || !std::isfinite(instant)) return "";
  icu::UnicodeString text;
  impl_->format->format(icuDate(instant), text);
  return utf8(text);
}

DateFormatter formatter(std::string_view pattern, std::string_view timeZone) {
  return DateFormatter(pattern, timeZone);
}

std::string iso8601UTC(Instant instant) {
  // Each thread builds this formatter once and then reuses it.
  thread_local const DateFormatter utc("yyyy-MM-dd'T'HH:mm:ss'Z'", "UTC");
  return utc.string(instant);
}

std::string identifier(std::string_view text) {
  std::string repaired = detail::repairUtf8(text);
  // "Begins with +1" compares whole characters: a "1" carrying a combining
  // mark is another character.
  const auto characters = detail::graphemes(repaired);
  // For "+12345678901", the numeric characters are 1,2,3,4,5,6,7,8,9,0,1; run(1,3), run(4,6) and
  // run(7,10) give "+1 234-567-8901".
  const bool plusOne = characters.size() >= 2 && characters[0] == "+" && characters[1] == "1";
  const auto numeric = detail::numericCharacters(repaired);
  // The count includes the leading "1", so 11 means the country code plus ten digits. Any other
  // count returns the repaired text unchanged.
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
  // getOffset is passed false, so the date is read as UTC. A non-finite instant or a failed lookup
  // gives "UTC+00:00". With raw -18000000 ms and dst 3600000 ms, the offset is -14400 s, shown as
  // "UTC−04:00" with U+2212.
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
  // A default zone that is empty or unknown to ICU is reported as "UTC".
  if (result.empty() || result == kUnknownZone) return "UTC";
  return result;
}

bool isKnownTimeZone(std::string_view timeZone) {
  if (timeZone.empty()) return false;
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(unicode(timeZone)));
  icu::UnicodeString id;
  if (zone) zone->getID(id);
  // An unrecognised identifier still yields a zone object, but its ID is Etc/Unknown; that ID is
  // what marks the identifier as unknown.
  return zone && utf8(id) != kUnknownZone;
}

}  // namespace quorvel::Formatting
