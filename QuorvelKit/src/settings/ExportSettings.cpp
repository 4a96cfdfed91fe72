/*
 * Turns the editable export settings into the options one export run uses, and supplies the
 * helpers that run needs: filtering Recently Deleted messages, counting them, offering time zones,
 * titling a conversation and naming the export. Date limits are widened to whole days with an ICU
 * Gregorian calendar in the system's current zone. An instant is shifted by
 * kReferenceDateUnixOffset and scaled to milliseconds to make ICU's UDate, and converted back the
 * same way.
 */
#include "QuorvelKit/ExportSettings.h"

#include <unicode/gregocal.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#include "QuorvelKit/Clock.h"
#include "QuorvelKit/Formatting.h"
#include "support/Utf8.h"

namespace quorvel {

namespace {

// Only spaces and tabs are removed, not newlines: "  \tA b \t" gives "A b", and a string of blanks
// alone gives "".
std::string trimmedBlanksAndTabs(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// A Gregorian calendar in the system's current zone, set to the instant's
// start of day.
std::unique_ptr<icu::Calendar> dayStartCalendar(Instant instant) {
  UErrorCode status = U_ZERO_ERROR;
  auto calendar = std::make_unique<icu::GregorianCalendar>(status);
  if (U_FAILURE(status)) return nullptr;
  // setTime and the later checks share one status; the set calls report nothing, so a single check
  // after them covers the whole setup.
  calendar->setTime((instant + kReferenceDateUnixOffset) * 1000.0, status);
  calendar->set(UCAL_HOUR_OF_DAY, 0);
  calendar->set(UCAL_MINUTE, 0);
  calendar->set(UCAL_SECOND, 0);
  calendar->set(UCAL_MILLISECOND, 0);
  if (U_FAILURE(status)) return nullptr;
  return calendar;
}

Instant instantOf(const icu::Calendar& calendar, Instant fallback) {
  UErrorCode status = U_ZERO_ERROR;
  const UDate date = calendar.getTime(status);
  return U_SUCCESS(status) ? date / 1000.0 - kReferenceDateUnixOffset : fallback;
}

}  // namespace

// Delegates, so a default ExportSettings holds exactly the values of a default ExportOptions.
ExportSettings::ExportSettings() : ExportSettings(ExportOptions()) {}

// Both range ends start at the current instant; rangeEnd copies rangeStart, which relies on
// rangeStart being declared before rangeEnd.
ExportSettings::ExportSettings(const ExportOptions& initial)
    : caseTitle(initial.caseTitle),
      exhibitLabel(initial.exhibitLabel),
      ownerName(initial.ownerName),
      ownerIdentifier(initial.ownerIdentifier),
      batesPrefix(initial.batesPrefix),
      batesStart(initial.batesStart),
      includeImages(initial.includeImages),
      includeRecentlyDeleted(initial.includeRecentlyDeleted),
      showReceipts(initial.showReceipts),
      paperSize(initial.paperSize),
      timeZoneID(initial.timeZone),
      rangeStart(currentInstant()),
      rangeEnd(rangeStart),
      maxPDFBytes(initial.maxPDFBytes),
      writeDeclaration(initial.writeDeclaration),
      writeRSMF(initial.writeRSMF),
      archivalPDF(initial.archivalPDF) {}

// Text fields are trimmed, but a non-blank owner name is copied untrimmed. A negative Bates start
// becomes 0. An unknown zone falls back to the system's current one. A date range is set only when
// limitDates is on, and it is widened to the first and last second of its days.
ExportOptions options(const ExportSettings& settings, const std::map<std::string, std::string>& contactNames,
                      int skippedRows, int recentlyDeleted) {
  ExportOptions options;
  options.caseTitle = trimmedBlanksAndTabs(settings.caseTitle);
  options.exhibitLabel = trimmedBlanksAndTabs(settings.exhibitLabel);
  options.ownerIdentifier = trimmedBlanksAndTabs(settings.ownerIdentifier);
  options.batesPrefix = trimmedBlanksAndTabs(settings.batesPrefix);
  // A blank name keeps the options' own default.
  if (!trimmedBlanksAndTabs(settings.ownerName).empty()) options.ownerName = settings.ownerName;
  options.batesStart = settings.batesStart > 0 ? settings.batesStart : 0;
  options.includeImages = settings.includeImages;
  options.includeRecentlyDeleted = settings.includeRecentlyDeleted;
  options.showReceipts = settings.showReceipts;
  // Nothing counts as left out when deleted messages are included.
  options.recentlyDeletedLeftOut = settings.includeRecentlyDeleted ? 0 : recentlyDeleted;
  options.paperSize = settings.paperSize;
  options.timeZone =
      Formatting::isKnownTimeZone(settings.timeZoneID) ? settings.timeZoneID : Formatting::currentTimeZone();
  options.contactNames = contactNames;
  options.skippedRows = skippedRows;
  options.maxPDFBytes = settings.maxPDFBytes;
  options.writeDeclaration = settings.writeDeclaration;
  options.writeRSMF = settings.writeRSMF;
  options.archivalPDF = settings.archivalPDF;
  if (settings.limitDates) {
    options.rangeStart = startOfDay(settings.rangeStart);
    options.rangeEnd = endOfDay(settings.rangeEnd);
  }
  return options;
}

int recentlyDeletedCount(const std::vector<Message>& messages) {
  return static_cast<int>(
      std::count_if(messages.begin(), messages.end(), [](const Message& m) { return m.deletedDate.has_value(); }));
}

// Filters the moved-in vector in place and hands it back without copying.
std::vector<Message> shownMessages(std::vector<Message>&& loaded, const ExportOptions& options) {
  if (!options.includeRecentlyDeleted)
    std::erase_if(loaded, [](const Message& m) { return m.deletedDate.has_value(); });
  return std::move(loaded);
}

// Copies the whole vector only when nothing is filtered; otherwise it builds a new vector of the
// kept messages.
std::vector<Message> shownMessages(const std::vector<Message>& loaded, const ExportOptions& options) {
  if (options.includeRecentlyDeleted) return loaded;
  std::vector<Message> shown;
  shown.reserve(loaded.size());
  std::copy_if(loaded.begin(), loaded.end(), std::back_inserter(shown),
               [](const Message& m) { return !m.deletedDate.has_value(); });
  return shown;
}

const std::vector<std::string>& commonTimeZones() {
  // Built once per process. The current zone comes first and is not repeated: if it is "UTC", the
  // list holds 10 zones, not 11.
  static const std::vector<std::string> zones = [] {
    const std::string current = Formatting::currentTimeZone();
    std::vector<std::string> list = {current};
    for (const char* zone :
         {"America/New_York", "America/Chicago", "America/Denver", "America/Phoenix", "America/Los_Angeles",
          "America/Anchorage", "Pacific/Honolulu", "Europe/London", "Australia/Sydney", "UTC"}) {
      if (zone != current) list.emplace_back(zone);
    }
    return list;
  }();
  return zones;
}

std::string title(const Conversation& conversation, const ExportOptions& options, NameMarking marking) {
  // A chat's own name wins; otherwise the participants' display names are joined with ", ".
  if (conversation.displayName) return marked(*conversation.displayName, marking);
  std::string text;
  for (std::size_t i = 0; i < conversation.participants.size(); ++i) {
    if (i > 0) text += ", ";
    text += options.displayName(conversation.participants[i], marking);
  }
  return text;
}

std::string exportName(std::string_view title, Instant now) {
  // The date is always formatted in UTC, whatever zone the export uses.
  return detail::repairUtf8(title) + " \u2014 texts " + Formatting::formatter("yyyy-MM-dd", "UTC").string(now);
}

Instant startOfDay(Instant instant) {
  // Infinite and NaN instants pass through unchanged, and so does any instant whose calendar
  // fails.
  if (!std::isfinite(instant)) return instant;
  const auto calendar = dayStartCalendar(instant);
  return calendar ? instantOf(*calendar, instant) : instant;
}

Instant endOfDay(Instant instant) {
  if (!std::isfinite(instant)) return instant;
  const auto calendar = dayStartCalendar(instant);
  if (!calendar) return instant;
  UErrorCode status = U_ZERO_ERROR;
  calendar->add(UCAL_DATE, 1, status);
  // The next day's start minus one second, e.g. 23:59:59. Adding a calendar day keeps DST days of
  // 23 or 25 hours correct.
  return U_SUCCESS(status) ? instantOf(*calendar, instant) - 1 : instant;
}

}  // namespace quorvel
