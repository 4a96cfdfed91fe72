// The transcript's items: day headers, sender lines, one slice per text line,
// pictures, video placeholders, notes and group events, each measured and in
// reading order.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

#include "QuorvelKit/PDFExporter.h"
#include "transcript/PDFLayout.h"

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

}  // namespace quorvel::pdf
