/*
 * Draws the cover page from top to bottom. Heading blocks come first, then a two-column table of
 * label and value rows built from the exporter's options, source information, messages and the
 * counts only the finished layout knows. The table ends with reading notes assembled from the
 * kinds of notes the messages carry. Every block is typeset to a width and drawn at the running y,
 * which advances by each block's height plus spacing. Drawing stops after the first row that
 * crosses the bottom of the page's band.
 */
#include "transcript/CoverPage.h"

#include <algorithm>
#include <utility>

#include "QuorvelKit/DirectionControls.h"
#include "QuorvelKit/ExportSettings.h"
#include "QuorvelKit/Formatting.h"
#include "transcript/MessageNotes.h"
#include "transcript/PageGeometry.h"
#include "transcript/PlatformWording.h"
#include "transcript/Styles.h"
#include "transcript/TranscriptText.h"
#include "transcript/drawing/TextEngine.h"

namespace quorvel::pdf {

namespace {

// Each baseline sits one ascent below its line's top, and lines are 2 points apart. top is a copy,
// so the caller advances its own y with blockHeight.
void drawBlock(Canvas& canvas, const std::vector<Line>& lines, double x, double top) {
  for (const Line& line : lines) {
    canvas.drawText(line, {x, top + line.ascent});
    top += line.ascent + line.descent + 2;
  }
}

// Each kind of note the export holds explained, and what the database cannot
// hold.
std::string readingNotes(const std::vector<Message>& messages, const ExportOptions& options, const SourceInfo& source) {
  // Each flag is ORed across all messages, so its sentence appears once however many messages
  // carry that note. Events are skipped.
  bool replies = false;
  bool earlierVersions = false;
  bool failedSends = false;
  for (const Message& message : messages) {
    if (message.kind.isEvent()) continue;
    replies = replies || hasReplyNote(message);
    earlierVersions = earlierVersions || hasEarlierVersionNote(message);
    failedSends = failedSends || hasSendingFailedNote(message);
  }
  // The base text is always present; the optional sentences follow in a fixed order.
  std::string text =
      "Reactions (tapbacks) appear under the message they refer to. \u201CEdited\u201D means the sender edited the "
      "message; the final text is shown. \u201CUnsent\u201D means the sender unsent the message; its content is not "
      "available.";
  if (replies) text += " \u201CIn reply to\u201D names the message a reply answers.";
  if (earlierVersions) text += " \u201CEarlier version\u201D shows what an edited message said before.";
  if (failedSends) text += " \u201CSending failed\u201D means Messages recorded an error for that send.";
  if (options.showReceipts) {
    text +=
        " Delivery and read times appear only where the database records them; Messages keeps a read time only for "
        "some messages and only when read receipts are shared, so a message without one may still have been read.";
  }
  // The sentence about deleted messages depends on whether the source keeps Recently Deleted.
  if (source.keepsRecentlyDeleted) {
    text += std::string(" Messages deleted from ") + wording::kDeletedFrom +
            " and no longer in Recently Deleted when the folder was copied are not in the database and cannot be "
            "shown.";
  } else {
    text += std::string(" Messages deleted from ") + wording::kDeletedFrom +
            " before export are not in the database and cannot be shown.";
  }
  return text;
}

}  // namespace

void drawCover(Canvas& canvas, const PDFExporter& exporter, const CoverCounts& counts) {
  const ExportOptions& options = exporter.options;
  const SourceInfo& source = exporter.source;
  const std::vector<Message>& messages = exporter.messages;
  const PageGeometry page(options.paperSize);
  // One formatter, in the export's time zone, serves every date row on the cover.
  const auto full = Formatting::formatter("MMM d, yyyy h:mm:ss a zzz", options.timeZone);
  const double width = page.textWidth();

  // Heading.
  double y = kMargin + 10;
  // The lambda draws at the current y but does not move it; it returns the block's height, and the
  // caller adds that height and its own spacing.
  auto heading = [&](const std::string& text, FontFace face, double size) {
    const std::vector<Line> block = typesetLines(styled(text, face, size, kInk), width);
    drawBlock(canvas, block, kMargin, y);
    return blockHeight(block);
  };
  y += heading("Text Message Conversation Export", FontFace::bold, 20) + 6;
  if (!options.caseTitle.empty()) y += heading(DirectionControls::isolated(options.caseTitle), FontFace::regular, 12);
  if (!options.exhibitLabel.empty())
    y += heading(DirectionControls::isolated(options.exhibitLabel), FontFace::bold, 12);
  y += 14;

  // Counts over all messages, events included.
  int attachmentCount = 0;
  // Attachments of every message, events included, are counted. An attachment counts as
  // unavailable whenever unavailabilityReason() returns a value.
  int unavailableCount = 0;
  for (const Message& message : messages) {
    for (const Attachment& attachment : message.attachments) {
      ++attachmentCount;
      if (attachment.unavailabilityReason()) ++unavailableCount;
    }
  }

  std::vector<std::pair<std::string, std::string>> rows;
  const NameMarking isolated = NameMarking::isolated;
  rows.emplace_back("Conversation", options.conversationTitle(exporter.conversation, isolated));
  std::string participants = options.fullLabel(std::nullopt, isolated) + " \u2014 owner of " + wording::kOwnerOf;
  // At most 50 participants are listed after the owner's line; with 73, only the first 50 appear.
  const std::size_t listed = std::min<std::size_t>(exporter.conversation.participants.size(), 50);
  for (std::size_t i = 0; i < listed; ++i) {
    participants.append("\n").append(options.fullLabel(exporter.conversation.participants[i], isolated));
  }
  rows.emplace_back("Participants", participants);
  // The first and last messages give the shown range, so the row is left out when there are none.
  if (!messages.empty()) {
    rows.emplace_back("Messages shown",
                      full.string(messages.front().date) + " to " + full.string(messages.back().date));
  }
  // Either bound may be missing; its side then reads "first message" or "last message".
  if (options.rangeStart || options.rangeEnd) {
    rows.emplace_back("Date filter applied",
                      (options.rangeStart ? full.string(*options.rangeStart) : std::string("first message")) + " to " +
                          (options.rangeEnd ? full.string(*options.rangeEnd) : std::string("last message")));
  }
  // The video clause is added only when the layout counted at least one video.
  std::string countsRow = plural(static_cast<std::int64_t>(messages.size()), "message") + ", " +
                          plural(attachmentCount, "attachment") + " (" + plural(counts.imageCount, "image") +
                          " shown inline";
  if (counts.videoCount >= 1) countsRow += "; " + plural(counts.videoCount, "video") + " shown as a placeholder";
  countsRow += ")";
  rows.emplace_back("Counts", countsRow);
  if (options.skippedRows > 0) {
    rows.emplace_back("Not included", plural(options.skippedRows, "database row") +
                                          " not represented in the transcript: no decoded text or linked attachment, "
                                          "an unreadable date, or an unsupported system notice");
  }
  // Shown deleted messages take precedence; the left-out count is reported only when none are
  // shown.
  const int deletedShown = recentlyDeletedCount(messages);
  if (deletedShown > 0) {
    rows.emplace_back("Recently deleted", plural(deletedShown, "recently deleted message") +
                                              " shown, marked \u201CMoved to Recently Deleted\u201D");
  } else if (options.recentlyDeletedLeftOut > 0) {
    rows.emplace_back("Recently deleted", plural(options.recentlyDeletedLeftOut, "recently deleted message") +
                                              " left out by the export settings");
  }
  if (unavailableCount > 0) {
    rows.emplace_back("Unavailable attachments",
                      plural(unavailableCount, "original file") +
                          " could not be read in the selected Messages folder. Their attachment records are listed in "
                          "the transcript; this export is not a complete copy of all original files.");
  }
  // The clock is read once. The same instant stands in for the first and last dates when there are
  // no messages, and also fills the "Prepared with" row.
  const Instant now = exporter.clock();
  const Instant first = messages.empty() ? now : messages.front().date;
  const Instant last = messages.empty() ? now : messages.back().date;
  // The first and last dates let the description cover the offsets that apply across the span.
  rows.emplace_back("Time zone", timeZoneDescription(options.timeZone, first, last));
  // Bates numbers are zero-based page indexes: with 12 pages, they run from index 0 to index 11.
  rows.emplace_back("Pages", std::to_string(counts.pageCount) + " pages, numbered " +
                                 DirectionControls::isolated(options.batesNumber(0)) + " to " +
                                 DirectionControls::isolated(options.batesNumber(counts.pageCount - 1)));
  rows.emplace_back("Source", std::string("The Messages database (chat.db) on ") + wording::kSourceLocation +
                                  ", read from a read-only copy taken " + full.string(source.snapshotDate) +
                                  ". The original database was not modified.");
  rows.emplace_back("Computer", DirectionControls::isolated(source.computerName));
  rows.emplace_back("Database last modified",
                    source.databaseModified ? full.string(*source.databaseModified) : std::string("unknown"));
  rows.emplace_back("Database SHA-256", source.databaseSHA256);
  // The WAL row appears only when a WAL hash was recorded.
  if (source.databaseWALSHA256) rows.emplace_back("Database WAL SHA-256", *source.databaseWALSHA256);
  rows.emplace_back("Prepared with", "Quorvel " + options.appVersion + " on " + full.string(now));
  rows.emplace_back("Exported by", DirectionControls::isolated(source.exportedBy));
  rows.emplace_back("Reading notes", readingNotes(messages, options, source));

  // Rows, until one crosses the bottom of the page's band.
  const double limit = page.bandBottom();
  // A row is drawn in full before the limit check, so the last row drawn may run past the band;
  // every row after it is dropped.
  for (const auto& [label, value] : rows) {
    const std::vector<Line> labelLines = typesetLines(styled(label, FontFace::bold, 9, kMuted), 110);
    // Labels take 110 points. Values start 118 points in, leaving an 8-point gap, and fill the
    // rest of the text width.
    const std::vector<Line> valueLines = typesetLines(styled(value, FontFace::regular, 9.5, kInk), width - 118);
    drawBlock(canvas, labelLines, kMargin, y);
    drawBlock(canvas, valueLines, kMargin + 118, y);
    // A row's height is that of its taller column, plus 9 points between rows.
    y += std::max(blockHeight(labelLines), blockHeight(valueLines)) + 9;
    if (y > limit) break;
  }
}

}  // namespace quorvel::pdf
