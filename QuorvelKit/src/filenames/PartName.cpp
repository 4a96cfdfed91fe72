/*
 * Names the files of a split export: the stem, cut at whole characters, then " (part N of M)" and
 * the extension, fitted to a 255-byte name.
 */
#include "QuorvelKit/FileNames.h"
#include "support/Unicode.h"
#include "support/Utf8.h"

namespace quorvel::FileNames {

std::string partSuffix(int part, int partCount) {
  return " (part " + std::to_string(part) + " of " + std::to_string(partCount) + ")";
}

std::string partFileName(std::string_view stem, int part, int partCount, std::string_view extension) {
  constexpr std::size_t kMaxNameBytes = 255;
  const std::string suffix = partSuffix(part, partCount) + std::string(extension);
  const std::string name = detail::repairUtf8(stem);
  // For " (part 2 of 10).pdf", 19 bytes, the stem keeps at most 236 bytes; a suffix of 255 bytes
  // or more leaves no room, so the name is the suffix alone.
  const std::size_t room = kMaxNameBytes > suffix.size() ? kMaxNameBytes - suffix.size() : 0;
  std::string kept;
  for (std::string_view character : detail::graphemes(name)) {
    if (kept.size() + character.size() > room) break;
    kept += character;
  }
  return kept + suffix;
}

std::string pdfPartName(std::string_view pdfName, int part, int partCount) {
  return partFileName(pdfName, part, partCount, ".pdf");
}

}  // namespace quorvel::FileNames
