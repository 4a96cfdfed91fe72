// Text forms shared by every output: dates in a chosen time zone, handle
// identifiers and UTC offsets. Time zones are passed as IANA identifiers
// ("America/Chicago", "UTC"); an identifier the time-zone data does not know
// behaves as UTC. All functions are pure apart from reading the time-zone data
// and may be called from any thread. Text arguments may hold ill-formed UTF-8,
// which is replaced by U+FFFD in the results.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "QuorvelKit/Model.h"

namespace quorvel::Formatting {

// Formats instants with one Unicode date pattern (UTS #35) in one time zone,
// with the fixed locale "en_US_POSIX": English month and weekday names,
// "AM"/"PM", the Gregorian calendar and Western digits, whatever the user's
// settings. "zzz" is the zone's short name at that instant as the time-zone data
// has it (for example "EST" or "EDT"). The calendar is the proleptic Gregorian
// one, also before 1582. Years 1 to 9999 are written as the pattern says; so
// that no date reads as another, a numeric date ("yyyy-MM-dd") of any other
// year gets ISO 8601's expanded year (a sign and at least six digits of the
// astronomical year: 1 BC is "+000000", 29689 BC "-029688", 33689 AD
// "+033689"), and a written-out date before year 1 gets the era after its year
// ("Apr 6, 29689 BC"). Make one per operation and reuse it for every row; one
// object must not be used by two threads at once.
class DateFormatter {
 public:
  // Throws std::invalid_argument when ICU cannot make a formatter for it.
  DateFormatter(std::string_view pattern, std::string_view timeZone);
  ~DateFormatter();
  DateFormatter(DateFormatter&&) noexcept;
  DateFormatter& operator=(DateFormatter&&) noexcept;
  DateFormatter(const DateFormatter&) = delete;
  DateFormatter& operator=(const DateFormatter&) = delete;

  // The instant written with the pattern. A non-finite instant, one beyond
  // the calendar's range (some 5.8 million years from now either way; stored
  // dates reach about 32,000), or a moved-from formatter, gives "".
  std::string string(Instant instant) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A new formatter for `pattern` in `timeZone` (see DateFormatter).
DateFormatter formatter(std::string_view pattern, std::string_view timeZone);

// The ISO 8601 internet date-time of the instant in UTC, whole seconds:
// "2024-03-05T14:07:09Z"; outside years 1 to 9999 with the expanded year
// ("-029688-04-06T22:13:21Z"). A non-finite instant gives "".
std::string iso8601UTC(Instant instant);

// The display form of a handle identifier: a text that begins with "+1" and has
// exactly 11 numeric characters becomes "+1 XXX-XXX-XXXX" from those
// characters; any other text (e-mail addresses, other countries, short codes,
// numbers without the plus) is returned unchanged.
std::string identifier(std::string_view text);

// The zone's offset from UTC at that instant, daylight saving included, as
// "UTC+05:30" or "UTC−05:00" (U+2212 MINUS SIGN for negative offsets, "+" for
// zero). Seconds of the offset are dropped.
std::string offset(std::string_view timeZone, Instant at);

// The identifier of the system's current time zone (follows TZ and
// /etc/localtime); "UTC" when the system's zone cannot be determined.
std::string currentTimeZone();

// True when the time-zone data knows a zone by this identifier.
bool isKnownTimeZone(std::string_view timeZone);

}  // namespace quorvel::Formatting
