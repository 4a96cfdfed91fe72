/*
 * Estimates the size of each .rsmf file before it is written, and groups events into parts by that
 * estimate. RunSize follows one part as events join it: it counts the manifest text and the zip
 * entries for file names not yet in the part. fileBytes turns those counts into the zip's size,
 * then into base64 lines plus the wrapper. planParts asks, for each event, what the part would
 * weigh with it, and starts a new part when the event count or the byte limit would be passed.
 */
#include "rsmf/PartPlanning.h"

#include <set>
#include <string>

namespace quorvel::detail {

namespace {

// A local header (30 bytes) and a central directory entry (46 bytes), each
// with the name, and room for a data descriptor and Zip64 extra fields.
constexpr std::int64_t kEntryOverhead = 30 + 46 + 16 + 64;
constexpr std::int64_t kEndOfDirectory = 22 + 56 + 20;
constexpr std::string_view kManifestName = "rsmf_manifest.json";
// A comma between two events in the manifest.
constexpr std::size_t kSeparator = 1;

// The name is counted twice: once in the local header and once in the directory entry.
std::int64_t entryBytes(std::int64_t size, std::size_t nameBytes) {
  return size + kEntryOverhead + 2 * static_cast<std::int64_t>(nameBytes);
}

// Four characters per three bytes, rounded up, then CR LF for each 76-character line: 100 bytes
// give 136 characters on 2 lines, 140 bytes in all.
std::int64_t base64LineBytes(std::int64_t bytes) {
  const std::int64_t encoded = (bytes + 2) / 3 * 4;
  const std::int64_t lines = (encoded + 75) / 76;
  return encoded + 2 * lines;
}

// The zip of one run as it grows event by event.
struct RunSize {
  std::size_t manifest = 0;
  std::int64_t files = 0;
  std::set<std::string> names;

  // What `event` would add to the files: those whose names are not in yet.
  std::int64_t addedFileBytes(const EventWeight& event) const {
    std::int64_t added = 0;
    std::set<std::string> seen;
    for (const ZipEntry& file : event.files) {
      // A name counts once, so a file already in the run, or repeated within the same event, adds
      // nothing.
      if (!names.contains(file.name) && seen.insert(file.name).second) added += entryBytes(file.size, file.name.size());
    }
    return added;
  }
  void add(const EventWeight& event) {
    files += addedFileBytes(event);
    manifest += event.manifestBytes + kSeparator;
    for (const ZipEntry& file : event.files) names.insert(file.name);
  }
  std::int64_t fileBytes(std::size_t base, std::size_t wrapper, std::size_t extraManifest = 0,
                         std::int64_t extraFiles = 0) const {
    const std::int64_t zip =
        entryBytes(static_cast<std::int64_t>(base + manifest + extraManifest), kManifestName.size()) + files +
        extraFiles + kEndOfDirectory;
    return static_cast<std::int64_t>(wrapper) + base64LineBytes(zip);
  }
};

}  // namespace

std::int64_t estimatedFileBytes(std::size_t manifestBytes, const std::vector<ZipEntry>& files,
                                std::size_t wrapperBytes) {
  RunSize run;
  run.add(EventWeight{0, files});
  return run.fileBytes(manifestBytes, wrapperBytes);
}

std::vector<PartRange> planParts(const std::vector<EventWeight>& events, const RSMF::Limits& limits,
                                 std::size_t baseManifestBytes, std::size_t wrapperBytes) {
  std::vector<PartRange> parts;
  PartRange current;
  RunSize run;
  const auto close = [&](std::size_t end) {
    current.end = end;
    parts.push_back(current);
    current = PartRange{end, end, false};
    run = RunSize{};
  };
  for (std::size_t i = 0; i < events.size(); ++i) {
    const std::size_t count = i - current.begin + 1;
    const std::int64_t grown = run.fileBytes(baseManifestBytes, wrapperBytes, events[i].manifestBytes + kSeparator,
                                             run.addedFileBytes(events[i]));
    // With maxEvents 2 and three small events, the third passes the count, so [0,2) closes and the
    // third begins [2,3), which is closed after the loop.
    if (count > limits.maxEvents || grown > limits.maxBytes) {
      // When the event is the first of its run, the run is still empty and stays open; if the
      // event alone then passes maxBytes, it is closed as oversized right after it.
      if (i > current.begin) close(i);
      run.add(events[i]);
      if (run.fileBytes(baseManifestBytes, wrapperBytes) > limits.maxBytes) {
        current.oversized = true;
        close(i + 1);
      }
      continue;
    }
    run.add(events[i]);
  }
  if (current.begin < events.size() || parts.empty()) close(events.size());
  return parts;
}

}  // namespace quorvel::detail
