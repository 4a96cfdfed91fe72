// The transcript's items: day headers, sender lines, one slice per text line,
// pictures, video placeholders, notes and group events, each measured.
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <map>
#include <thread>

#include "QuorvelKit/ExportBundle.h"
#include "QuorvelKit/Formatting.h"
#include "QuorvelKit/PDFExporter.h"
#include "support/ConfinedFile.h"
#include "support/Utf8.h"
#include "transcript/PageBand.h"
#include "transcript/PlatformWording.h"
#include "transcript/Styles.h"
#include "transcript/surface/TextEngine.h"
#include "transcript/surface/Thumbnail.h"

namespace quorvel {

namespace {

using pdf::FontFace;
using pdf::TextAlignment;
using ItemKind = PDFExporter::ItemKind;

// Thumbnails of every picture the transcript may show, decoded on up to four
// cores: a full-size photo can take a hundred megabytes while it is decoded, so
// more threads would trade little time for a lot of memory. Each file is
// decoded on its own, so the result does not depend on the order in which the
// threads finish. A file is opened only where it really lies inside the
// Messages folder, read through that one descriptor and closed right after.
class ThumbnailCache {
  static constexpr std::size_t kMaxDecodeThreads = 4;

 public:
  ThumbnailCache(std::vector<std::filesystem::path> files, const detail::FolderConfinement& confinement)
      : files_(std::move(files)) {
    thumbnails_.resize(files_.size());
    const std::size_t threads =
        std::min<std::size_t>({files_.size(), kMaxDecodeThreads, std::max(1u, std::thread::hardware_concurrency())});
    std::atomic<std::size_t> next{0};
    auto work = [this, &next, &confinement] {
      for (std::size_t i = next++; i < files_.size(); i = next++) {
        const detail::ConfinedFile file = confinement.open(files_[i]);
        if (file.refusal == detail::ConfinedFile::Refusal::none) thumbnails_[i] = pdf::makeThumbnail(file.descriptor.get());
      }
    };
    if (threads <= 1) {
      work();
      return;
    }
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(work);
    for (std::thread& thread : pool) thread.join();
  }

  // The thumbnail of the `index`-th requested file, in request order.
  const std::shared_ptr<const pdf::Thumbnail>& at(std::size_t index) const { return thumbnails_[index]; }

 private:
  std::vector<std::filesystem::path> files_;
  std::vector<std::shared_ptr<const pdf::Thumbnail>> thumbnails_;
};

bool wantsThumbnail(const ExportOptions& options, const Attachment& attachment) {
  return options.includeImages && attachment.isImage() && attachment.fileURL.has_value();
}

std::string fileSize(std::int64_t bytes) {
  gchar* text = g_format_size(static_cast<guint64>(std::max<std::int64_t>(0, bytes)));
  std::string result = text;
  g_free(text);
  return result;
}

double roundHalfAway(double value) { return std::round(value); }

const char* reactionVerb(ReactionKind kind) {
  switch (kind) {
    case ReactionKind::loved: return "loved";
    case ReactionKind::liked: return "liked";
    case ReactionKind::disliked: return "disliked";
    case ReactionKind::laughed: return "laughed at";
    case ReactionKind::emphasized: return "emphasized";
    case ReactionKind::questioned: return "questioned";
    case ReactionKind::emoji: return "reacted ";
  }
  return "";
}

struct Part {
  ItemKind kind;
  double height = 0;
  double contentWidth = 0;
};

}  // namespace

PDFExporter::BuiltItems PDFExporter::buildItems() const {
  BuiltItems built;
  // A sender line and a line or two of text is the usual message; reserving
  // for that spares most of the copying as the list grows (unused room of a
  // large reservation is never touched, so it takes no memory).
  built.items.reserve(3 * messages.size() + 16);
  const double width = textWidth();
  const double usableHeight = pdf::bandBottom(*this) - pdf::bandTop();
  const auto dayFormat = Formatting::formatter("EEEE, MMMM d, yyyy", options.timeZone);
  const auto fullFormat = Formatting::formatter("MMM d, yyyy h:mm:ss a zzz", options.timeZone);
  const auto shortFormat = Formatting::formatter("MMM d, h:mm a zzz", options.timeZone);

  std::vector<std::filesystem::path> pictureFiles;
  for (const Message& message : messages) {
    if (message.kind.isEvent()) continue;
    for (const Attachment& attachment : message.attachments) {
      if (wantsThumbnail(options, attachment)) pictureFiles.push_back(*attachment.fileURL);
    }
  }
  const ThumbnailCache thumbnails(std::move(pictureFiles), detail::FolderConfinement(source.messagesFolder));
  std::size_t nextThumbnail = 0;

  std::optional<std::string> lastDay;
  for (const Message& message : messages) {
    // Day header.
    std::string day = dayFormat.string(message.date);
    if (!lastDay || day != *lastDay) {
      Item header;
      header.kind.kind = ItemKind::dayHeader;
      header.kind.lines = lines(pdf::styled(day, FontFace::bold, 9, muted(), TextAlignment::center), width);
      header.height = pdf::blockHeight(header.kind.lines) + 10;
      header.keepWithNext = true;
      header.spaceAfter = 4;
      header.day = message.date;
      built.items.push_back(std::move(header));
      lastDay = std::move(day);
    }

    // Group event: its sentence alone.
    if (message.kind.isEvent()) {
      Item event;
      event.kind.kind = ItemKind::event;
      event.kind.lines = lines(pdf::styled(detail::repairUtf8(*message.kind.eventText) + " \u2014 " +
                                               fullFormat.string(message.date),
                                           FontFace::oblique, 8.5, muted(), TextAlignment::center),
                               width);
      event.height = pdf::blockHeight(event.kind.lines);
      event.messageID = message.id;
      event.spaceAfter = 8;
      built.items.push_back(std::move(event));
      continue;
    }

    // Sender lines and their "(continued)" form.
    std::string label = options.senderLabel(message.isFromMe, message.senderHandle);
    label += "  \u00B7  " + fullFormat.string(message.date);
    if (!message.service.empty()) label += "  \u00B7  " + detail::repairUtf8(message.service);
    const TextAlignment side = message.isFromMe ? TextAlignment::right : TextAlignment::left;
    std::vector<Line> senderLines = lines(pdf::styled(label, FontFace::regular, 7.5, muted(), side), width);
    // Drawn only where the message runs over a page break: measured now, typeset again then.
    std::vector<Line> continuedLines =
        pdf::measuredLines(pdf::styled(label + "  \u00B7  (continued)", FontFace::regular, 7.5, muted(), side), width);

    // Bubble parts and note lines.
    std::vector<Part> parts;
    std::vector<std::string> notes;
    if (message.text) {
      for (Line& line : lines(pdf::styled(*message.text, FontFace::regular, 10.5, ink()), 0.68 * width)) {
        Part part;
        part.kind.kind = ItemKind::bubbleText;
        part.height = line.ascent + line.descent + 2;
        part.contentWidth = line.width;
        part.kind.lines.push_back(std::move(line));
        parts.push_back(std::move(part));
      }
    }
    for (const Attachment& attachment : message.attachments) {
      const std::string name = detail::repairUtf8(attachment.displayName());
      const std::string size = fileSize(attachment.totalBytes);
      if (wantsThumbnail(options, attachment)) {
        const auto& thumbnail = thumbnails.at(nextThumbnail++);
        if (thumbnail) {
          const double w = thumbnail->width, h = thumbnail->height;
          const double longer = std::max(w, h);
          const double scale = std::min(longer > 1 ? maxImageSide / longer : maxImageSide, 1.0);
          Part part;
          part.kind.kind = ItemKind::bubbleImage;
          part.kind.picture.thumbnail = thumbnail;
          part.kind.width = roundHalfAway(w * scale);
          part.kind.height = roundHalfAway(h * scale);
          part.height = part.kind.height + 4;
          part.contentWidth = part.kind.width;
          parts.push_back(std::move(part));
          ++built.imageCount;
          notes.push_back("Image: " + name);
          continue;
        }
      }
      if (options.includeImages && attachment.isVideo() && !attachment.unavailabilityReason()) {
        Part part;
        part.kind.kind = ItemKind::bubbleVideo;
        part.kind.width = 160;
        part.kind.height = 90;
        part.height = 94;
        part.contentWidth = 160;
        parts.push_back(std::move(part));
        ++built.videoCount;
        const std::string ending = ExportBundle::attachmentCopyNameEnding(options, attachment);
        notes.push_back("Video: " + name + " (" + size + ") \u2014 " +
                        "the PDF does not contain the video; a full export copies it to the attachments folder " +
                        "as the file ending in \u201C" + ending + "\u201D");
        continue;
      }
      const std::string type = attachment.mimeType ? detail::repairUtf8(*attachment.mimeType)
                               : attachment.uti    ? detail::repairUtf8(*attachment.uti)
                                                   : std::string("file");
      std::string note = "Attachment: " + name + " (" + type + ", " + size + ")";
      std::error_code error;
      if (!attachment.fileURL || !std::filesystem::exists(*attachment.fileURL, error)) {
        note += pdf::wording::kFileNotAvailable;
      }
      notes.push_back(std::move(note));
    }
    if (message.isAudioMessage) notes.emplace_back("Audio message");
    if (message.editedDate) {
      notes.push_back("Edited by sender (" + shortFormat.string(*message.editedDate) + "); final text shown");
    }
    if (message.retractedDate) {
      notes.push_back("Unsent by sender (" + shortFormat.string(*message.retractedDate) + "); content not available");
    }
    for (const Reaction& reaction : message.reactions) {
      const std::string who = options.senderName(reaction.isFromMe, reaction.senderHandle);
      std::string verb = reactionVerb(reaction.kind);
      if (reaction.kind == ReactionKind::emoji && reaction.emoji) verb += detail::repairUtf8(*reaction.emoji);
      notes.push_back(who + " " + verb + " this (" + shortFormat.string(reaction.date) + ")");
    }

    double contentWidth = 0;
    for (const Part& part : parts) contentWidth = std::max(contentWidth, part.contentWidth);
    const double bubbleWidth = contentWidth + 2 * bubblePadX;

    Item sender;
    sender.kind.kind = ItemKind::senderLine;
    sender.kind.lines = std::move(senderLines);
    sender.height = pdf::blockHeight(sender.kind.lines);
    sender.keepWithNext = true;
    sender.messageID = message.id;
    sender.isFromMe = message.isFromMe;
    sender.bubbleWidth = bubbleWidth;
    sender.spaceAfter = parts.empty() ? 2 : bubblePadY + 2;
    built.items.push_back(std::move(sender));

    for (std::size_t i = 0; i < parts.size(); ++i) {
      Item item;
      item.kind = std::move(parts[i].kind);
      item.height = parts[i].height;
      item.messageID = message.id;
      item.isFromMe = message.isFromMe;
      item.bubbleWidth = bubbleWidth;
      item.spaceAfter = i + 1 < parts.size() ? 0 : (notes.empty() ? bubblePadY + 8 : bubblePadY + 2);
      item.continuation = continuedLines;
      built.items.push_back(std::move(item));
    }

    if (!notes.empty()) {
      std::string joined;
      for (std::size_t i = 0; i < notes.size(); ++i) joined += (i ? "\n" : "") + notes[i];
      std::vector<Line> noteLines = lines(pdf::styled(joined, FontFace::oblique, 7.5, muted(), side), 0.8 * width);
      // A note taller than a page (a message with very many attachments or
      // reactions) would run off the bottom of the page and lose its last
      // lines; it is given one item per line instead, which pagination can
      // spread over pages under "(continued)" sender lines.
      std::vector<std::vector<Line>> blocks;
      if (pdf::blockHeight(noteLines) > usableHeight) {
        for (Line& line : noteLines) blocks.push_back({std::move(line)});
      } else {
        blocks.push_back(std::move(noteLines));
      }
      for (std::size_t i = 0; i < blocks.size(); ++i) {
        Item note;
        note.kind.kind = ItemKind::note;
        note.kind.lines = std::move(blocks[i]);
        note.height = pdf::blockHeight(note.kind.lines);
        note.messageID = message.id;
        note.isFromMe = message.isFromMe;
        note.bubbleWidth = bubbleWidth;
        note.spaceAfter = i + 1 < blocks.size() ? 0 : 8;
        note.continuation = continuedLines;
        built.items.push_back(std::move(note));
      }
    }
  }
  return built;
}

}  // namespace quorvel
