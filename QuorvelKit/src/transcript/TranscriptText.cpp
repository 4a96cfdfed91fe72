/*
 * Builds cover sentences from numbers and a zone name by formatting the numbers in decimal and
 * joining fixed English phrases, with plural choosing the word's ending.
 */
#include "transcript/TranscriptText.h"

#include "QuorvelKit/Formatting.h"
#include "support/Utf8.h"

namespace quorvel::pdf {

std::string timeZoneDescription(std::string_view timeZone, Instant from, Instant to) {
  const std::string first = Formatting::offset(timeZone, from);
  const std::string second = Formatting::offset(timeZone, to);
  const std::string zone = detail::repairUtf8(timeZone);
  // Offsets are compared as formatted text, so two instants whose offset strings match get the
  // one-offset sentence.
  if (first == second) return "All times are shown in " + zone + " (" + first + ").";
  return "All times are shown in " + zone + " (" + first + " and " + second +
         "; the offset changes with daylight saving time, and each timestamp shows its zone abbreviation).";
}

std::string unappliedDirectionControls(std::size_t count) {
  return "This message holds " + plural(static_cast<std::int64_t>(count), "direction-control character") +
         (count == 1 ? " that is not applied" : " that are not applied");
}

std::string plural(std::int64_t n, std::string_view word) {
  std::string text = std::to_string(n) + " " + std::string(word);
  // Only 1 keeps the bare word: 0 gives "0 words" and -1 gives "-1 words".
  if (n != 1) text += "s";
  return text;
}

}  // namespace quorvel::pdf
