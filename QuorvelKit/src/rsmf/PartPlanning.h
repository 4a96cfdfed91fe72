// Dividing a conversation's events into RSMF files within the limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "QuorvelKit/RSMFWriter.h"
#include "rsmf/EventMapping.h"

namespace quorvel::detail {

// What one event adds to a file: its text in the manifest and its files.
struct EventWeight {
  std::size_t manifestBytes = 0;
  std::vector<ZipEntry> files;
};

// A run of consecutive events that makes one file.
struct PartRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  // One event alone whose attachments pass the byte limit by themselves.
  bool oversized = false;

  bool operator==(const PartRange&) const = default;
};

// The size an .rsmf file at most has when its zip holds a manifest of
// `manifestBytes` (stored or deflated) and `files` (stored, each name once),
// and its headers and note take at most `wrapperBytes`: the zip's headers
// and directory for each entry, then the base64 lines of 76 characters and
// CR LF.
std::int64_t estimatedFileBytes(std::size_t manifestBytes, const std::vector<ZipEntry>& files,
                                std::size_t wrapperBytes);

// The events in order, cut into the fewest consecutive runs that each hold at
// most limits.maxEvents events and whose estimatedFileBytes stays within
// limits.maxBytes (`baseManifestBytes` being what a manifest holds besides its
// events); an event that passes the byte limit alone gets a run of its own.
// At least one run, empty when there are no events.
std::vector<PartRange> planParts(const std::vector<EventWeight>& events, const RSMF::Limits& limits,
                                 std::size_t baseManifestBytes, std::size_t wrapperBytes);

}  // namespace quorvel::detail
