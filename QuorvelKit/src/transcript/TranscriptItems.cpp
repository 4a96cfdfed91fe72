#include "transcript/TranscriptItems.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <span>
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
#include "transcript/RenderBatching.h"
#include "transcript/Styles.h"
#include "transcript/TranscriptText.h"
#include "transcript/drawing/TextEngine.h"
#include "transcript/pictures/Thumbnail.h"
#include "transcript/pictures/ThumbnailCache.h"

namespace quorvel::pdf {

namespace {

using detail::ThumbnailCache;
using Thumbnails = std::span<const std::shared_ptr<const Thumbnail>>;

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
  // run's first message opens a new day; `thumbnails` begins with the run's
  // first picture.
  MessageLayout(const PDFExporter& exporter, Thumbnails thumbnails, const Message* previous,
                const MessagesByGUID& byGUID)
      : options_(exporter.options),
        byGUID_(byGUID),
        thumbnails_(thumbnails),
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
  void add(const Message& message) {
    const std::size_t before = out_.items.size();
    addItems(message);
    itemCounts_.push_back(out_.items.size() - before);
  }

  // The items so far, with the counts of pictures and video placeholders.
  BuiltItems take() { return std::move(out_); }
  // The number of items of each message added, in order.
  std::vector<std::size_t> takeItemCounts() { return std::move(itemCounts_); }

 private:
  void addItems(const Message& message);
  // The note items of a message: `notes` one a line, on the side of its
  // sender line and under it.
  std::vector<Item> notesOf(const std::vector<std::string>& notes, const Item& sender,
                            const std::vector<Line>& continuedLines) const;

  const ExportOptions& options_;
  const MessagesByGUID& byGUID_;
  Thumbnails thumbnails_;
  std::size_t nextThumbnail_ = 0;
  PageGeometry page_;
  double width_;
  double usableHeight_;
  const TranscriptFormats& formats_;
  const Formatting::DateFormatter& dayFormat_;
  const Formatting::DateFormatter& fullFormat_;
  const Formatting::DateFormatter& shortFormat_;
  std::optional<std::string> lastDay_;
  BuiltItems out_;
  std::vector<std::size_t> itemCounts_;
};

void MessageLayout::addItems(const Message& message) {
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
      const auto& thumbnail = thumbnails_[nextThumbnail_++];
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

// The picture files that picture parts may show, in the messages' order, and
// per message the index of its first one, with the file count at the end.
struct PictureFiles {
  std::vector<std::filesystem::path> files;
  std::vector<std::size_t> firstOfMessage;
};

PictureFiles pictureFilesOf(const std::vector<Message>& messages, const ExportOptions& options) {
  PictureFiles pictures;
  pictures.firstOfMessage.reserve(messages.size() + 1);
  for (const Message& message : messages) {
    pictures.firstOfMessage.push_back(pictures.files.size());
    if (message.kind.isEvent()) continue;
    for (const Attachment& attachment : message.attachments) {
      if (wantsThumbnail(options, attachment)) pictures.files.push_back(*attachment.fileURL);
    }
  }
  pictures.firstOfMessage.push_back(pictures.files.size());
  return pictures;
}

std::size_t layoutThreadCount(const PDFExporter& exporter) {
  return exporter.layoutThreads > 0 ? static_cast<std::size_t>(exporter.layoutThreads) : detail::workerThreadCount();
}

// The items of a range of messages, or only their facts, with the number of
// items of each message.
struct LaidOut {
  BuiltItems built;
  std::vector<ItemFacts> facts;
  std::vector<std::size_t> itemCounts;
};

enum class Keeping { items, facts, both };

// Lays out messages [begin, end) in runs of consecutive messages on every
// thread; the runs' items are joined in order, so the list is the one a single
// thread makes. `thumbnails` holds those of the range's pictures, message i's
// first at firstPicture[i] - firstPicture[begin]. `onLaidOut` as buildItems
// calls it, counting the range's messages. Keeping only the facts, each
// thread reduces its own runs' items to them, so that the calling thread
// never handles the items.
LaidOut layOut(const PDFExporter& exporter, const MessagesByGUID& byGUID, std::size_t threads, std::size_t begin,
               std::size_t end, const std::vector<std::size_t>& firstPicture, Thumbnails thumbnails, Keeping keeping,
               const std::function<void(std::size_t laidOut)>& onLaidOut) {
  const std::vector<Message>& messages = exporter.messages;
  const std::size_t count = end - begin;
  const std::size_t runLength = std::clamp<std::size_t>(count / (4 * threads), 16, 512);
  const std::size_t runCount = (count + runLength - 1) / runLength;
  std::vector<BuiltItems> runs(runCount);
  std::vector<std::vector<ItemFacts>> runFacts(runCount);
  std::vector<std::vector<std::size_t>> runCounts(runCount);
  std::atomic<std::size_t> laidOut{0};
  const std::thread::id caller = std::this_thread::get_id();
  detail::runOnWorkers(runCount, threads, [&](std::size_t run) {
    const std::size_t first = begin + run * runLength;
    const std::size_t last = std::min(end, first + runLength);
    MessageLayout layout(exporter, thumbnails.subspan(firstPicture[first] - firstPicture[begin]),
                         first > 0 ? &messages[first - 1] : nullptr, byGUID);
    for (std::size_t i = first; i < last; ++i) layout.add(messages[i]);
    runs[run] = layout.take();
    runCounts[run] = layout.takeItemCounts();
    if (keeping != Keeping::items) {
      runFacts[run].reserve(runs[run].items.size());
      for (const Item& item : runs[run].items) runFacts[run].push_back(factsOf(item));
    }
    if (keeping == Keeping::facts) runs[run].items = {};
    const std::size_t done = laidOut += last - first;
    if (onLaidOut && std::this_thread::get_id() == caller) onLaidOut(done);
  });

  LaidOut all;
  std::size_t itemCount = 0;
  for (const BuiltItems& run : runs) itemCount += run.items.size();
  all.built.items.reserve(itemCount);
  all.itemCounts.reserve(count);
  for (std::size_t run = 0; run < runCount; ++run) {
    std::move(runs[run].items.begin(), runs[run].items.end(), std::back_inserter(all.built.items));
    all.facts.insert(all.facts.end(), runFacts[run].begin(), runFacts[run].end());
    runs[run].items = {};
    all.built.imageCount += runs[run].imageCount;
    all.built.videoCount += runs[run].videoCount;
    all.itemCounts.insert(all.itemCounts.end(), runCounts[run].begin(), runCounts[run].end());
  }
  return all;
}

// The measuring pass lays out at most this many messages, or messages with
// this many pictures, at once: only their items and thumbnails are alive
// together.
constexpr std::size_t kMeasuredMessagesAtOnce = 4096;
constexpr std::size_t kMeasuredPicturesAtOnce = 256;

}  // namespace

BuiltItems buildItems(const PDFExporter& exporter, const std::function<void(std::size_t laidOut)>& onLaidOut) {
  PictureFiles pictures = pictureFilesOf(exporter.messages, exporter.options);
  const ThumbnailCache thumbnails(std::move(pictures.files), detail::FolderConfinement(exporter.source.messagesFolder));
  LaidOut all =
      layOut(exporter, MessagesByGUID(exporter.messages), layoutThreadCount(exporter), 0, exporter.messages.size(),
             pictures.firstOfMessage, thumbnails.thumbnails(), Keeping::items, onLaidOut);
  all.built.undecodablePictures = thumbnails.undecodable();
  return std::move(all.built);
}

ItemStream::ItemStream(const PDFExporter& exporter, const std::function<void(std::size_t laidOut)>& onLaidOut)
    : exporter_(exporter),
      byGUID_(exporter.messages),
      threads_(layoutThreadCount(exporter)),
      keepPictures_(renderBatching().keepPictures) {
  const std::size_t keptMessages = renderBatching().keptMessages;
  const std::vector<Message>& messages = exporter.messages;
  const PictureFiles pictures = pictureFilesOf(messages, exporter.options);
  pictureFiles_ = pictures.files;
  firstPicture_ = pictures.firstOfMessage;
  const detail::FolderConfinement confinement(exporter.source.messagesFolder);
  firstItem_.reserve(messages.size() + 1);
  firstItem_.push_back(0);
  std::size_t begin = 0;
  while (begin < messages.size()) {
    const bool keeping = begin < keptMessages;
    const std::size_t limit =
        std::min(messages.size(),
                 keeping ? std::min(keptMessages, begin + kMeasuredMessagesAtOnce) : begin + kMeasuredMessagesAtOnce);
    std::size_t end = begin + 1;
    while (end < limit && firstPicture_[end + 1] - firstPicture_[begin] <= kMeasuredPicturesAtOnce) {
      ++end;
    }
    const ThumbnailCache thumbnails(picturesOf(begin, end), confinement);
    LaidOut part = layOut(exporter, byGUID_, threads_, begin, end, firstPicture_, thumbnails.thumbnails(),
                          keeping ? Keeping::both : Keeping::facts, [&](std::size_t laidOut) {
                            if (onLaidOut) onLaidOut(begin + laidOut);
                          });
    facts_.insert(facts_.end(), part.facts.begin(), part.facts.end());
    std::move(part.built.items.begin(), part.built.items.end(), std::back_inserter(keptItems_));
    for (const std::size_t count : part.itemCounts) firstItem_.push_back(firstItem_.back() + count);
    imageCount_ += part.built.imageCount;
    videoCount_ += part.built.videoCount;
    for (std::filesystem::path& file : thumbnails.undecodable()) {
      if (std::find(undecodable_.begin(), undecodable_.end(), file) == undecodable_.end()) {
        undecodable_.push_back(std::move(file));
      }
    }
    if (keepPictures_) kept_.insert(kept_.end(), thumbnails.thumbnails().begin(), thumbnails.thumbnails().end());
    begin = end;
  }
  // Held until the last page is drawn: without the room its growth left.
  facts_.shrink_to_fit();
}

std::vector<std::filesystem::path> ItemStream::picturesOf(std::size_t begin, std::size_t end) const {
  const auto from = pictureFiles_.begin() + static_cast<std::ptrdiff_t>(firstPicture_[begin]);
  const auto to = pictureFiles_.begin() + static_cast<std::ptrdiff_t>(firstPicture_[end]);
  return {from, to};
}

std::vector<Item> ItemStream::items(std::size_t first, std::size_t end) {
  if (first >= end) return {};
  if (end <= keptItems_.size()) {
    std::vector<Item> items(std::make_move_iterator(keptItems_.begin() + static_cast<std::ptrdiff_t>(first)),
                            std::make_move_iterator(keptItems_.begin() + static_cast<std::ptrdiff_t>(end)));
    if (end == keptItems_.size()) keptItems_ = {};
    releasePicturesBefore(end);
    return items;
  }
  keptItems_ = {};
  // The messages whose items these are: the one holding item `first` up to
  // the one holding item end - 1.
  const std::size_t begin = messageOfItem(first);
  const std::size_t stop = messageOfItem(end - 1) + 1;
  const std::function<void(std::size_t)> silent;
  LaidOut part;
  if (keepPictures_) {
    const Thumbnails kept(kept_);
    part =
        layOut(exporter_, byGUID_, threads_, begin, stop, firstPicture_,
               kept.subspan(firstPicture_[begin], firstPicture_[stop] - firstPicture_[begin]), Keeping::items, silent);
  } else {
    const ThumbnailCache thumbnails(picturesOf(begin, stop),
                                    detail::FolderConfinement(exporter_.source.messagesFolder));
    part = layOut(exporter_, byGUID_, threads_, begin, stop, firstPicture_, thumbnails.thumbnails(), Keeping::items,
                  silent);
  }
  std::vector<Item>& laidOut = part.built.items;
  const std::size_t offset = first - firstItem_[begin];
  // Only a picture file can make a second layout differ from the first: one
  // that decoded then and not now, or at another size.
  if (laidOut.size() < offset + (end - first)) throw TranscriptFailure("a picture changed while it was being drawn");
  std::vector<Item> items(std::make_move_iterator(laidOut.begin() + static_cast<std::ptrdiff_t>(offset)),
                          std::make_move_iterator(laidOut.begin() + static_cast<std::ptrdiff_t>(offset + end - first)));
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (!(factsOf(items[k]) == facts_[first + k]))
      throw TranscriptFailure("a picture changed while it was being drawn");
  }
  releasePicturesBefore(end);
  return items;
}

std::size_t ItemStream::messageOfItem(std::size_t item) const {
  return static_cast<std::size_t>(std::upper_bound(firstItem_.begin(), firstItem_.end(), item) - firstItem_.begin()) -
         1;
}

void ItemStream::releasePicturesBefore(std::size_t item) {
  // The next range begins with item `item`, laid out again from its message
  // on; the items taken keep their own thumbnails until they are drawn.
  const std::size_t stop = std::min(kept_.size(), firstPicture_[messageOfItem(item)]);
  for (; releasedPictures_ < stop; ++releasedPictures_) kept_[releasedPictures_].reset();
}

}  // namespace quorvel::pdf
