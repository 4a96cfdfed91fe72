/*
 * Builds the exporter from its conversation, messages, options and source. It also composes the
 * English sentences the transcript prints: the conversation title, the time-zone note and counted
 * nouns.
 */
#include "QuorvelKit/Formatting.h"
#include "QuorvelKit/PDFExporter.h"
#include "support/Utf8.h"

namespace quorvel {

PDFExporter::PDFExporter(Conversation conversation, std::vector<Message> messages, ExportOptions options,
                         SourceInfo source)
    : conversation(std::move(conversation)),
      messages(std::move(messages)),
      options(std::move(options)),
      source(std::move(source)) {}

std::string PDFExporter::conversationTitle() const {
  // A display name takes precedence over the participant list; it goes through repairUtf8 and is
  // set in curly quotes.
  if (conversation.displayName) {
    return "Group conversation \u201C" + detail::repairUtf8(*conversation.displayName) + "\u201D";
  }
  std::string title = conversation.isGroup ? "Group conversation with " : "Conversation with ";
  bool first = true;
  // Participants are joined with ", " in list order, each by its full label; an empty list leaves
  // only the prefix.
  for (const Handle& participant : conversation.participants) {
    if (!first) title += ", ";
    title += options.fullLabel(participant);
    first = false;
  }
  return title;
}

std::string PDFExporter::timeZoneDescription(std::string_view timeZone, Instant from, Instant to) {
  const std::string first = Formatting::offset(timeZone, from);
  const std::string second = Formatting::offset(timeZone, to);
  const std::string zone = detail::repairUtf8(timeZone);
  // The offset is taken at both ends of the range. Equal offsets are named once; otherwise both
  // are given.
  if (first == second) return "All times are shown in " + zone + " (" + first + ").";
  return "All times are shown in " + zone + " (" + first + " and " + second +
         "; the offset changes with daylight saving time, and each timestamp shows its zone abbreviation).";
}

std::string PDFExporter::plural(std::int64_t n, std::string_view word) {
  std::string text = std::to_string(n) + " " + std::string(word);
  // Every n but 1 gets a plain "s", so plural(0, "message") gives "0 messages".
  if (n != 1) text += "s";
  return text;
}

}  // namespace quorvel
