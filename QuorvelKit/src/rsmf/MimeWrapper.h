// The RFC 5322 message an .rsmf file is: the X-RSMF headers, a plain-text
// note and the zip as its one base64 attachment, lines ending in CR LF.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuorvelKit/Model.h"

namespace quorvel::detail {

// What the headers and the note of one file say.
struct WrapperFacts {
  // "Quorvel " + version.
  std::string generator;
  // The first and last event's dates; absent without events.
  std::optional<Instant> begin;
  std::optional<Instant> end;
  std::size_t eventCount = 0;
  // Files in the zip besides the manifest.
  std::size_t attachmentCount = 0;
  std::vector<std::string> participants;
  std::string collectionID;
  // Separates the parts; must not occur in a base64 line.
  std::string boundary;
  // The note, paragraphs separated by LF.
  std::string note;
};

// One header field "Name: value" ending in CR LF, folded so that lines stay
// within 78 characters where blanks allow. A value holding anything but
// printable ASCII (or "=?") is written as RFC 2047 encoded-words (UTF-8,
// base64), each whole characters and at most 75 characters, one a line.
std::string headerField(std::string_view name, std::string_view value);

// Everything before the zip's base64 lines: the headers (X-RSMF-Version
// first), the note as a text/plain part (8bit, wrapped at blanks within 76
// bytes where it can be, control characters as blanks) and the headers of the
// attachment part (application/zip, base64, filename "rsmf.zip").
std::string wrapperHead(const WrapperFacts& facts);

// What follows the base64 lines: the closing boundary.
std::string wrapperTail(const std::string& boundary);

// Writes what `in` reads to its end to `out` as base64, 76 characters a line,
// each line ending in CR LF. 0 or the errno of the failing read or write.
int writeBase64Lines(int in, int out);

}  // namespace quorvel::detail
