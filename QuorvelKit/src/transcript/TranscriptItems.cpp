#include "transcript/TranscriptItems.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <thread>
#include <unordered_map>

#include "QuorvelKit/DirectionControls.h"
#include "QuorvelKit/FileNames.h"
#include "QuorvelKit/Formatting.h"
#include "support/ConfinedFile.h"
#include "support/Utf8.h"
#include "support/WorkerPool.h"
#include "transcript/ItemBox.h"
#include "transcript/MessageNotes.h"
#include "transcript/PageGeometry.h"
#include "transcript/PlatformWording.h"
#include "transcript/Styles.h"
#include "transcript/TranscriptText.h"
#include "transcript/drawing/TextEngine.h"
#include "transcript/pictures/Thumbnail.h"
#include "transcript/pictures/ThumbnailCache.h"

namespace quorvel::pdf {

namespace {

using detail::ThumbnailCache;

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

// The three date formats of the transcript in one time zone. Making an ICU
// formatter takes longer than laying out a few messages, and one must not
// serve two threads: each thread keeps the last set it made.
struct TranscriptFormats {
  explicit TranscriptFormats(const std::string& zone)
      : timeZone(zone),
        day(Formatting::formatter("EEEE, MMMM d, yyyy", zone)),
        full(Formatting::formatter("MMM d, yyyy h:mm:ss a zzz", zone)),
        brief(Formatting::formatter("MMM d, h:mm a zzz", zone)) {}
  std::string timeZone;
  Formatting::DateFormatter day;
  Formatting::DateFormatter full;
  Formatting::DateFormatter brief;
};

const TranscriptFormats& threadFormats(const std::string& timeZone) {
  thread_local std::unique_ptr<TranscriptFormats> formats;
  if (!formats || formats->timeZone != timeZone) formats = std::make_unique<TranscriptFormats>(timeZone);
  return *formats;
}

// Lays out the items of a run of consecutive messages, in order, with the
// formatters of the thread it runs on, so that runs of one transcript can be
// laid out on different threads at once.
class MessageLayout {
 public:
  // `previous` is the message before the run, whose day decides whether the
  // run's first message opens a new day; `firstThumbnail` is the index in
  // `thumbnails` of the run's first picture.
  MessageLayout(const PDFExporter& exporter, const ThumbnailCache& thumbnails, std::size_t firstThumbnail,
                const Message* previous, const std::unordered_map<std::string, const Message*>& byGUID)
      : options_(exporter.options),
        byGUID_(byGUID),
        thumbnails_(thumbnails),
        nextThumbnail_(firstThumbnail),
        page_(options_.paperSize),
        width_(page_.textWidth()),
        usableHeight_(page_.bandBottom() - PageGeometry::bandTop()),
        formats_(threadFormats(options_.timeZone)),
        dayFormat_(formats_.day),
        fullFormat_(formats_.full),
        shortFormat_(formats_.brief) {
    if (previous) lastDay_ = dayFormat_.string(previous->date);
  }

  // Appends the items of `message`.
  void add(const Message& message);

  // The items so far, with the counts of pictures and video placeholders.
  BuiltItems take() { return std::move(out_); }

 private:
  // The note items of a message: `notes` one a line, on the side of its
  // sender line and under it.
  std::vector<Item> notesOf(const std::vector<std::string>& notes, const Item& sender,
                            const std::vector<Line>& continuedLines) const;

  const ExportOptions& options_;
  const std::unordered_map<std::string, const Message*>& byGUID_;
  const ThumbnailCache& thumbnails_;
  std::size_t nextThumbnail_;
  PageGeometry page_;
  double width_;
  double usableHeight_;
  const TranscriptFormats& formats_;
  const Formatting::DateFormatter& dayFormat_;
  const Formatting::DateFormatter& fullFormat_;
  const Formatting::DateFormatter& shortFormat_;
  std::optional<std::string> lastDay_;
  BuiltItems out_;
};

void MessageLayout::add(const Message& message) {
  // Day header.
  std::string day = dayFormat_.string(message.date);
  if (!lastDay_ || day != *lastDay_) {
    Item header;
    header.kind.kind = ItemKind::dayHeader;
    header.kind.lines = typesetLines(styled(day, FontFace::bold, 9, kMuted, TextAlignment::center), width_);
    header.height = blockHeight(header.kind.lines) + 10;
    header.keepWithNext = true;
    header.spaceAfter = 4;
    header.day = message.date;
    out_.items.push_back(std::move(header));
    lastDay_ = std::move(day);
  }

  // Group event: its sentence alone.
  if (message.kind.isEvent()) {
    Item event;
    event.kind.kind = ItemKind::event;
    const std::string sentence =
        DirectionControls::isolated(*message.kind.eventText) + " \u2014 " + fullFormat_.string(message.date);
    auto lines = [this](const std::string& text) {
      return typesetLines(styled(text, FontFace::oblique, 8.5, kMuted, TextAlignment::center), width_);
    };
    event.kind.lines = lines(sentence);
    // An event has no notes; its own sentence says when ink was cut.
    if (cutsInk(page_, event)) event.kind.lines = lines(sentence + "\n" + kMarksDrawnClipped);
    event.height = blockHeight(event.kind.lines);
    event.messageID = message.id;
    event.spaceAfter = 8;
    out_.items.push_back(std::move(event));
    return;
  }

  // Sender lines and their "(continued)" form.
  std::string label = options_.senderLabel(message.isFromMe, message.senderHandle, NameMarking::isolated);
  label += "  \u00B7  " + fullFormat_.string(message.date);
  if (!message.service.empty()) label += "  \u00B7  " + DirectionControls::isolated(message.service);
  const TextAlignment side = message.isFromMe ? TextAlignment::right : TextAlignment::left;
  std::vector<Line> senderLines = typesetLines(styled(label, FontFace::regular, 7.5, kMuted, side), width_);
  // Drawn only where the message runs over a page break: measured now, typeset again then.
  std::vector<Line> continuedLines =
      measuredLines(styled(label + "  \u00B7  (continued)", FontFace::regular, 7.5, kMuted, side), width_);

  // Bubble parts and note lines.
  std::vector<Part> parts;
  std::vector<std::string> notes;
  if (message.text) {
    const DirectionControls::Bounded text = DirectionControls::bounded(detail::repairUtf8(*message.text));
    if (text.dropped > 0) notes.push_back(unappliedDirectionControls(text.dropped));
    for (Line& line : typesetLines(styled(text.text, FontFace::regular, 10.5, kInk), 0.68 * width_)) {
      Part part;
      part.kind.kind = ItemKind::bubbleText;
      part.height = line.ascent + line.descent + 2;
      part.contentWidth = line.width;
      part.kind.lines.push_back(std::move(line));
      parts.push_back(std::move(part));
    }
  }
  for (const Attachment& attachment : message.attachments) {
    const std::string name = DirectionControls::isolated(attachment.displayName());
    const std::string size = fileSize(attachment.totalBytes);
    if (wantsThumbnail(options_, attachment)) {
      const auto& thumbnail = thumbnails_.at(nextThumbnail_++);
      if (thumbnail) {
        const double w = thumbnail->width, h = thumbnail->height;
        const double longer = std::max(w, h);
        const double scale = std::min(longer > 1 ? kMaxImageSide / longer : kMaxImageSide, 1.0);
        Part part;
        part.kind.kind = ItemKind::bubbleImage;
        part.kind.picture.thumbnail = thumbnail;
        part.kind.description = attachment.displayName() + " (attachment " + std::to_string(attachment.rowID) + ")";
        part.kind.width = roundHalfAway(w * scale);
        part.kind.height = roundHalfAway(h * scale);
        part.height = part.kind.height + 4;
        part.contentWidth = part.kind.width;
        parts.push_back(std::move(part));
        ++out_.imageCount;
        notes.push_back("Image: " + name);
        continue;
      }
    }
    if (options_.includeImages && attachment.isVideo() && !attachment.unavailabilityReason()) {
      Part part;
      part.kind.kind = ItemKind::bubbleVideo;
      part.kind.width = 160;
      part.kind.height = 90;
      part.height = 94;
      part.contentWidth = 160;
      parts.push_back(std::move(part));
      ++out_.videoCount;
      const std::string ending = DirectionControls::isolated(FileNames::attachmentCopyNameEnding(options_, attachment));
      notes.push_back("Video: " + name + " (" + size + ") \u2014 " +
                      "the PDF does not contain the video; a full export copies it to the attachments folder " +
                      "as the file ending in \u201C" + ending + "\u201D");
      continue;
    }
    const std::string type = attachment.mimeType ? DirectionControls::isolated(*attachment.mimeType)
                             : attachment.uti    ? DirectionControls::isolated(*attachment.uti)
                                                 : std::string("file");
    std::string note = "Attachment: " + name + " (" + type + ", " + size + ")";
    std::error_code error;
    if (!attachment.fileURL || !std::filesystem::exists(*attachment.fileURL, error)) {
      note += wording::kFileNotAvailable;
    }
    notes.push_back(std::move(note));
  }
  if (message.isAudioMessage) notes.emplace_back("Audio message");
  for (std::string& note : historyNotes(message, options_, shortFormat_, byGUID_)) notes.push_back(std::move(note));
  for (const Reaction& reaction : message.reactions) {
    const std::string who = options_.senderName(reaction.isFromMe, reaction.senderHandle, NameMarking::isolated);
    std::string verb = reactionVerb(reaction.kind);
    if (reaction.kind == ReactionKind::emoji && reaction.emoji) verb += DirectionControls::isolated(*reaction.emoji);
    notes.push_back(who + " " + verb + " this (" + shortFormat_.string(reaction.date) + ")");
  }

  double contentWidth = 0;
  for (const Part& part : parts) contentWidth = std::max(contentWidth, part.contentWidth);
  const double bubbleWidth = contentWidth + 2 * kBubblePadX;

  Item sender;
  sender.kind.kind = ItemKind::senderLine;
  sender.kind.lines = std::move(senderLines);
  sender.height = blockHeight(sender.kind.lines);
  sender.keepWithNext = true;
  sender.messageID = message.id;
  sender.isFromMe = message.isFromMe;
  sender.bubbleWidth = bubbleWidth;
  sender.spaceAfter = parts.empty() ? 2 : kBubblePadY + 2;

  std::vector<Item> bubble;
  for (Part& part : parts) {
    Item item;
    item.kind = std::move(part.kind);
    item.height = part.height;
    item.messageID = message.id;
    item.isFromMe = message.isFromMe;
    item.bubbleWidth = bubbleWidth;
    item.continuation = continuedLines;
    bubble.push_back(std::move(item));
  }

  std::vector<Item> noteItems = notesOf(notes, sender, continuedLines);
  // Ink beyond an item's clip is cut where it is drawn; the message says so.
  Item continued;
  continued.kind.kind = ItemKind::senderLine;
  continued.kind.lines = continuedLines;
  continued.height = blockHeight(continuedLines);
  continued.isFromMe = message.isFromMe;
  bool cut = cutsInk(page_, sender) || cutsInk(page_, continued);
  for (const Item& item : bubble) cut = cut || cutsInk(page_, item);
  for (const Item& item : noteItems) cut = cut || cutsInk(page_, item);
  if (cut) {
    notes.emplace_back(kMarksDrawnClipped);
    noteItems = notesOf(notes, sender, continuedLines);
  }

  if (!bubble.empty()) bubble.back().spaceAfter = notes.empty() ? kBubblePadY + 8 : kBubblePadY + 2;
  out_.items.push_back(std::move(sender));
  std::move(bubble.begin(), bubble.end(), std::back_inserter(out_.items));
  std::move(noteItems.begin(), noteItems.end(), std::back_inserter(out_.items));
}

std::vector<Item> MessageLayout::notesOf(const std::vector<std::string>& notes, const Item& sender,
                                         const std::vector<Line>& continuedLines) const {
  std::vector<Item> items;
  if (notes.empty()) return items;
  std::string joined;
  for (std::size_t i = 0; i < notes.size(); ++i) joined += (i ? "\n" : "") + notes[i];
  const TextAlignment side = sender.isFromMe ? TextAlignment::right : TextAlignment::left;
  std::vector<Line> noteLines = typesetLines(styled(joined, FontFace::oblique, 7.5, kMuted, side), 0.8 * width_);
  // A note taller than a page (a message with very many attachments or
  // reactions) would run off the bottom of the page and lose its last
  // lines; it is given one item per line instead, which pagination can
  // spread over pages under "(continued)" sender lines.
  std::vector<std::vector<Line>> blocks;
  if (blockHeight(noteLines) > usableHeight_) {
    for (Line& line : noteLines) blocks.push_back({std::move(line)});
  } else {
    blocks.push_back(std::move(noteLines));
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    Item note;
    note.kind.kind = ItemKind::note;
    note.kind.lines = std::move(blocks[i]);
    note.height = blockHeight(note.kind.lines);
    note.messageID = sender.messageID;
    note.isFromMe = sender.isFromMe;
    note.bubbleWidth = sender.bubbleWidth;
    note.spaceAfter = i + 1 < blocks.size() ? 0 : 8;
    note.continuation = continuedLines;
    items.push_back(std::move(note));
  }
  return items;
}

}  // namespace

BuiltItems buildItems(const PDFExporter& exporter, const std::function<void(std::size_t laidOut)>& onLaidOut) {
  const std::vector<Message>& messages = exporter.messages;
  const ExportOptions& options = exporter.options;
  // Pictures first: every file a picture part may need, decoded together.
  std::vector<std::filesystem::path> pictureFiles;
  std::vector<std::size_t> firstPicture;  // per message, its first file's index
  firstPicture.reserve(messages.size());
  for (const Message& message : messages) {
    firstPicture.push_back(pictureFiles.size());
    if (message.kind.isEvent()) continue;
    for (const Attachment& attachment : message.attachments) {
      if (wantsThumbnail(options, attachment)) pictureFiles.push_back(*attachment.fileURL);
    }
  }
  const ThumbnailCache thumbnails(std::move(pictureFiles), detail::FolderConfinement(exporter.source.messagesFolder));
  const auto byGUID = messagesByGUID(messages);

  // Then the text, in runs of consecutive messages laid out on every core;
  // the runs' items are joined in order, so the list is the one a single
  // thread makes.
  const std::size_t threads =
      exporter.layoutThreads > 0 ? static_cast<std::size_t>(exporter.layoutThreads) : detail::workerThreadCount();
  const std::size_t runLength = std::clamp<std::size_t>(messages.size() / (4 * threads), 16, 512);
  const std::size_t runCount = (messages.size() + runLength - 1) / runLength;
  std::vector<BuiltItems> runs(runCount);
  std::atomic<std::size_t> laidOut{0};
  const std::thread::id caller = std::this_thread::get_id();
  detail::runOnWorkers(runCount, threads, [&](std::size_t run) {
    const std::size_t begin = run * runLength;
    const std::size_t end = std::min(messages.size(), begin + runLength);
    MessageLayout layout(exporter, thumbnails, firstPicture[begin], begin > 0 ? &messages[begin - 1] : nullptr, byGUID);
    for (std::size_t i = begin; i < end; ++i) layout.add(messages[i]);
    runs[run] = layout.take();
    const std::size_t count = laidOut += end - begin;
    if (onLaidOut && std::this_thread::get_id() == caller) onLaidOut(count);
  });

  BuiltItems built;
  std::size_t itemCount = 0;
  for (const BuiltItems& run : runs) itemCount += run.items.size();
  built.items.reserve(itemCount);
  for (BuiltItems& run : runs) {
    std::move(run.items.begin(), run.items.end(), std::back_inserter(built.items));
    run.items = {};
    built.imageCount += run.imageCount;
    built.videoCount += run.videoCount;
  }
  built.undecodablePictures = thumbnails.undecodable();
  return built;
}

}  // namespace quorvel::pdf
