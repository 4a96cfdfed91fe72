// The transcript's items: day headers, sender lines, one slice per text line,
// pictures, video placeholders, notes and group events, each measured and in
// reading order.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QuorvelKit/PDFExporter.h"
#include "transcript/MessageNotes.h"
#include "transcript/PDFLayout.h"
#include "transcript/Pagination.h"

namespace quorvel::pdf {

// The items with the counts of embedded pictures and video placeholders, and
// the picture files that exist but could not be decoded.
struct BuiltItems {
  std::vector<Item> items;
  int imageCount = 0;
  int videoCount = 0;
  std::vector<std::filesystem::path> undecodablePictures;
};

// The items of the exporter's messages. Reads picture files (decoded in
// parallel, only inside source.messagesFolder when that is set); the text is
// laid out on `exporter.layoutThreads` threads, and the items are the same
// whatever their number. `onLaidOut`, when set, is called on the calling
// thread after each run of messages that thread lays out, with the count of
// messages laid out by then on every thread; what it throws leaves
// buildItems once the runs under way have ended.
BuiltItems buildItems(const PDFExporter& exporter, const std::function<void(std::size_t laidOut)>& onLaidOut = {});

// The same items, measured whole but kept only as their facts, and made again
// a range at a time for drawing, so that a long transcript's typeset lines and
// thumbnails are never all alive at once. Refers to the exporter, which must
// outlive it. How pictures are had again follows renderBatching() as it was
// when the stream was made.
class ItemStream {
 public:
  // Lays out every message as buildItems does, a part of the transcript at a
  // time, and keeps the facts of each item. `onLaidOut` as buildItems calls
  // it. Throws what buildItems throws.
  explicit ItemStream(const PDFExporter& exporter, const std::function<void(std::size_t laidOut)>& onLaidOut = {});

  // The facts of every item, in order.
  const std::vector<ItemFacts>& facts() const { return facts_; }
  int imageCount() const { return imageCount_; }
  int videoCount() const { return videoCount_; }
  // As BuiltItems::undecodablePictures.
  const std::vector<std::filesystem::path>& undecodablePictures() const { return undecodable_; }

  // Items [first, end) as buildItems makes them: those the measuring pass
  // kept (the transcript's beginning), moved out, or else laid out again on
  // the exporter's layout threads (with the messages before them as context)
  // with their pictures decoded again unless they were kept. Each range is
  // to be taken once, in order. Throws TranscriptFailure when they come out
  // other than measured (a picture file that changed in between), and what
  // buildItems throws. The kept thumbnails of the messages before the one
  // holding item `end` are let go: only the items returned still hold them.
  std::vector<Item> items(std::size_t first, std::size_t end);

 private:
  std::vector<std::filesystem::path> picturesOf(std::size_t beginMessage, std::size_t endMessage) const;
  // The index of the message whose items include item `item` (the message
  // count for the item count).
  std::size_t messageOfItem(std::size_t item) const;
  void releasePicturesBefore(std::size_t item);

  const PDFExporter& exporter_;
  MessagesByGUID byGUID_;
  std::size_t threads_;
  bool keepPictures_;
  std::vector<ItemFacts> facts_;
  std::vector<Item> keptItems_;         // the first items, as measured, until they are taken
  std::vector<std::size_t> firstItem_;  // per message its first item's index, then the item count
  std::vector<std::filesystem::path> pictureFiles_;
  std::vector<std::size_t> firstPicture_;  // per message its first picture file's index, then the file count
  std::vector<std::shared_ptr<const Thumbnail>> kept_;  // every picture's, when they are kept
  std::size_t releasedPictures_ = 0;                    // kept_ before this index is let go
  int imageCount_ = 0;
  int videoCount_ = 0;
  std::vector<std::filesystem::path> undecodable_;
};

}  // namespace quorvel::pdf
