// The value that lays out and draws the transcript PDF of one conversation,
// and the text operations the cover, the page header and the export writer
// share. It keeps no state between passes; the preview and the export writer
// each make one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "QuorvelKit/ExportOptions.h"
#include "QuorvelKit/Model.h"

namespace quorvel {

struct PDFExporter {
  // Stores the four arguments.
  PDFExporter(Conversation conversation, std::vector<Message> messages, ExportOptions options, SourceInfo source);

  // The conversation being exported.
  Conversation conversation;
  // The messages to show, in the order given.
  std::vector<Message> messages;
  ExportOptions options;
  SourceInfo source;

  // Layout constants, in PDF points.
  static constexpr double margin = 54;        // page margin on all four sides
  static constexpr double headerHeight = 22;  // reserved under the top margin for the page header
  static constexpr double footerHeight = 26;  // reserved above the bottom margin for the page footer
  static constexpr double bubblePadX = 8;     // horizontal inset of bubble contents
  static constexpr double bubblePadY = 5;     // vertical inset of bubble contents
  static constexpr double maxImageSide = 200; // longest side of an embedded picture

  // The title of the transcript: "Group conversation “name”" for a named group;
  // otherwise "Conversation with " (or "Group conversation with " for a group)
  // + the participants' fullLabel joined with ", ".
  std::string conversationTitle() const;

  // The sentence that states the export's time zone between two instants:
  // "All times are shown in <id> (<offset>)." when the zone's offset is the same
  // at both, else a sentence naming both offsets and the daylight-saving change.
  // Only the two instants are compared.
  static std::string timeZoneDescription(std::string_view timeZone, Instant from, Instant to);

  // n in decimal + " " + word, with "s" appended unless n is exactly 1.
  static std::string plural(std::int64_t n, std::string_view word);
};

}  // namespace quorvel
