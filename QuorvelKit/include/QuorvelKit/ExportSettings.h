// The application's rules that turn what the user typed into the values the
// library works with, kept here so that the desktop application and the
// command-line tool share them: the settings-to-options rule, the list of
// common time zones, the title of a conversation in the list and the name of
// an export. Everything runs on the calling thread and is pure apart from
// reading the system's time zone.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuorvelKit/ExportOptions.h"
#include "QuorvelKit/Model.h"

namespace quorvel {

// The fields of the export settings form, as typed. Nothing here is stored
// between runs.
struct ExportSettings {
  std::string caseTitle;
  std::string exhibitLabel;
  std::string ownerName;
  std::string ownerIdentifier;
  std::string batesPrefix;
  std::int64_t batesStart;
  bool includeImages;
  // "Include recently deleted messages" and "Show when messages were
  // delivered and read".
  bool includeRecentlyDeleted;
  bool showReceipts;
  ExportOptions::PaperSize paperSize;
  // IANA identifier chosen in the time-zone menu.
  std::string timeZoneID;
  bool limitDates = false;
  // The chosen days, as any instants within them; the application later
  // presets them to the selected conversation's first and last message.
  Instant rangeStart;
  Instant rangeEnd;
  // The size in bytes the exported PDF is split above; absent for never.
  std::optional<std::int64_t> maxPDFBytes;
  // "Write a declaration ready to sign".
  bool writeDeclaration;
  // "Also write an RSMF file for review platforms".
  bool writeRSMF;
  // "Archival PDF (PDF/A-2b)".
  bool archivalPDF;

  // Every field that ExportOptions also has starts as a default ExportOptions
  // has it (so each initial value is declared once, there): `timeZoneID` is
  // then the system's zone. `rangeStart` and `rangeEnd` are the moment of
  // construction.
  ExportSettings();

  bool operator==(const ExportSettings&) const = default;

 private:
  explicit ExportSettings(const ExportOptions& initial);
};

// The options of an export from the settings and the loaded facts:
// case title, exhibit label, owner number and Bates prefix trimmed of blanks
// and tabs at both ends (line breaks are kept); the owner name as typed, or
// the options' default name ("Me") when it is blank; a Bates start below 0
// raised to 0; an unknown time zone replaced by the system's zone; the split
// size, the declaration switch and the archival choice as chosen; the version of this build (the options' default);
// and, when limitDates is on, the range from the start of the first day to 23:59:59 of the last day in the system's
// time zone. batesDigits stays 6. `recentlyDeleted` is how many of the loaded messages were moved to Recently
// Deleted; they count as left out when the settings do not include them.
ExportOptions options(const ExportSettings& settings, const std::map<std::string, std::string>& contactNames,
                      int skippedRows, int recentlyDeleted = 0);

// How many of the messages were moved to Recently Deleted.
int recentlyDeletedCount(const std::vector<Message>& messages);

// The loaded messages an export with these options shows: all of them, or
// without those moved to Recently Deleted when the options leave them out.
std::vector<Message> shownMessages(const std::vector<Message>& loaded, const ExportOptions& options);
// The same, taking the loaded messages rather than copying them.
std::vector<Message> shownMessages(std::vector<Message>&& loaded, const ExportOptions& options);

// The time-zone menu: the system's zone first, then those of "America/New_York",
// "America/Chicago", "America/Denver", "America/Phoenix", "America/Los_Angeles",
// "America/Anchorage", "Pacific/Honolulu", "Europe/London", "Australia/Sydney"
// and "UTC" that differ from it. Made once per process on first use.
const std::vector<std::string>& commonTimeZones();

// The conversation's title as the list and the export name show it: the group
// name when there is one, else the participants' displayName joined with ", ";
// the name and each displayName marked as `marking` says.
std::string title(const Conversation& conversation, const ExportOptions& options,
                  NameMarking marking = NameMarking::plain);

// The name an export is given before sanitizing: title + " — texts " + the
// date of `now` in UTC as yyyy-MM-dd.
std::string exportName(std::string_view title, Instant now);

// The start of the day that contains the instant, and 23:59:59 of that day
// (the next day's start minus one second), in the system's calendar and time
// zone.
Instant startOfDay(Instant instant);
Instant endOfDay(Instant instant);

}  // namespace quorvel
