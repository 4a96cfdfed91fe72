// The value that lays out and draws the transcript PDF of one conversation,
// and the text operations the cover, the page header and the export writer
// share. It keeps no state between passes; the preview and the export writer
// each make one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "QuorvelKit/Clock.h"
#include "QuorvelKit/ExportOptions.h"
#include "QuorvelKit/Model.h"
#include "QuorvelKit/PDFLayout.h"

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

  // ---- Layout and drawing (QuorvelKit/PDFLayout.h holds the pieces) ----

  using Line = pdf::Line;
  using Item = pdf::Item;
  using ItemKind = pdf::ItemKind;
  using Placed = pdf::Placed;

  // Where the cover's "Prepared with" row reads the current date and time.
  Clock clock = currentInstant;
  // Threads that lay out the messages' text, the calling one included; 0 means
  // one for every core. The document is the same byte for byte whatever the
  // number.
  int layoutThreads = 0;

  // The four shared colours, made once per process on first use.
  static const pdf::Color& ink();           // gray 0.08
  static const pdf::Color& muted();         // gray 0.38
  static const pdf::Color& incomingFill();  // gray 0.92
  static const pdf::Color& outgoingFill();  // RGB 0.86, 0.92, 1.0

  // Page size of the options' paper, and the text width between the margins.
  double pageWidth() const;
  double pageHeight() const;
  double textWidth() const;

  // The text broken into lines at `width` points: word wrapping, a line break
  // character starts a new line; each line's width leaves out trailing white
  // space. An empty text gives no lines.
  static std::vector<Line> lines(const pdf::StyledText& text, double width);
  // The text as one line cut at the end with "…" (in its own style) so that it
  // fits `width`; a text that fits stays whole, and so does one too long for
  // even the "…". The width includes trailing white space.
  static Line singleLine(const pdf::StyledText& text, double width);

  // The transcript's items in reading order with the counts of embedded
  // pictures and video placeholders, and the picture files that exist but
  // could not be decoded. Reads picture files (decoded in parallel); the text
  // is laid out on `layoutThreads` threads.
  struct BuiltItems {
    std::vector<Item> items;
    int imageCount = 0;
    int videoCount = 0;
    std::vector<std::filesystem::path> undecodablePictures;
  };
  BuiltItems buildItems() const;

  // The items distributed over transcript pages (the cover is not among
  // them); always at least one page.
  std::vector<std::vector<Placed>> paginate(const std::vector<Item>& items) const;

  // Drawing of one page on `canvas` (top-down page coordinates).
  void drawCover(pdf::Canvas& canvas, int pageCount, int imageCount, int videoCount) const;
  void drawChrome(pdf::Canvas& canvas, int pageIndex, int pageCount, bool showHeader) const;
  void drawBubbles(pdf::Canvas& canvas, const std::vector<Placed>& placed) const;
  void draw(pdf::Canvas& canvas, const Placed& placed) const;

  // The whole PDF: cover, transcript pages, header and footer on each, with the
  // page facts, and bookmarks: "Cover", then each month of the transcript
  // (closed) holding its days, each pointing at its day header. The document
  // opens on its bookmarks; the same input always gives the same bytes.
  // Never throws; a document that cannot be made gives an empty result (no
  // bytes, every count 0).
  ExportResult render() const;
};

}  // namespace quorvel
