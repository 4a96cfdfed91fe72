/*
 * Turns the export options into the text an export prints: Bates numbers, sender and participant
 * labels, and conversation titles, each passed through marked with the caller's NameMarking.
 * Labels find contact names by contactKey, so a number or address matches however it was typed.
 * Free functions map PaperSize to and from its raw text and to page sizes in points, and the
 * std::hash specializations fold fields of the options, source and result structs into one value.
 */
#include "QuorvelKit/ExportOptions.h"

#include "QuorvelKit/Formatting.h"
#include "support/HashCombine.h"
#include "support/Unicode.h"
#include "support/Utf8.h"

namespace quorvel {

namespace {

// Decimal text of a page number; the sum of index and start may leave the
// 64-bit range, so it is formed in 128 bits.
__extension__ typedef __int128 Wide;

// Builds the digits least significant first by repeated % 10, putting each at the front; the
// do-while makes zero give "0". For -305, the magnitude 305 yields "305" and the result is "-305".
std::string decimal(Wide n) {
  Wide magnitude = n < 0 ? -n : n;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  return n < 0 ? "-" + digits : digits;
}

}  // namespace

ExportOptions::ExportOptions() : timeZone(Formatting::currentTimeZone()) {}

// Writes the prefix, then the page index plus batesStart, zero-padded on the left to batesDigits.
// With prefix "ABC", start 1000, page 5 and digits 6, the sum "1005" becomes "ABC001005". A
// batesDigits of zero or less adds no padding, and a longer number is kept whole.
std::string ExportOptions::batesNumber(std::int64_t forPage) const {
  const std::string d = decimal(static_cast<Wide>(forPage) + static_cast<Wide>(batesStart));
  std::string result = batesPrefix;
  if (batesDigits > 0 && d.size() < static_cast<std::size_t>(batesDigits)) {
    result.append(static_cast<std::size_t>(batesDigits) - d.size(), '0');
  }
  return result + d;
}

// Without a handle, the owner is named, with the formatted owner identifier in parentheses when
// one is set. With a handle, a contact name found under its key gives "Name (identifier)";
// otherwise only the formatted identifier is returned. Each part is marked on its own.
std::string ExportOptions::fullLabel(const std::optional<Handle>& handle, NameMarking marking) const {
  if (!handle) {
    if (ownerIdentifier.empty()) return marked(ownerName, marking);
    return marked(ownerName, marking) + " (" + marked(Formatting::identifier(ownerIdentifier), marking) + ")";
  }
  const std::string id = marked(Formatting::identifier(handle->identifier), marking);
  if (!contactNames.empty()) {
    if (auto found = contactNames.find(contactKey(handle->identifier)); found != contactNames.end()) {
      return marked(found->second, marking) + " (" + id + ")";
    }
  }
  return id;
}

// Uses the same lookup as fullLabel but returns the name alone, or the formatted identifier when
// no contact matches.
std::string ExportOptions::displayName(const std::optional<Handle>& handle, NameMarking marking) const {
  if (!handle) return marked(ownerName, marking);
  if (!contactNames.empty()) {
    if (auto found = contactNames.find(contactKey(handle->identifier)); found != contactNames.end()) {
      return marked(found->second, marking);
    }
  }
  return marked(Formatting::identifier(handle->identifier), marking);
}

namespace {

constexpr const char* kUnknownSender = "Unknown sender";

}  // namespace

std::string ExportOptions::senderLabel(bool isFromMe, const std::optional<Handle>& sender, NameMarking marking) const {
  // A message from the owner gets the owner label whatever sender is passed; a missing sender gets
  // the fixed text, unmarked.
  if (isFromMe) return fullLabel(std::nullopt, marking);
  return sender ? fullLabel(sender, marking) : kUnknownSender;
}

std::string ExportOptions::senderName(bool isFromMe, const std::optional<Handle>& sender, NameMarking marking) const {
  if (isFromMe) return displayName(std::nullopt, marking);
  return sender ? displayName(sender, marking) : kUnknownSender;
}

// An explicit display name wins and is set in curly quotes. Otherwise participants are joined by
// fullLabel with commas, so an empty participant list leaves the title ending in "with ".
std::string ExportOptions::conversationTitle(const Conversation& conversation, NameMarking marking) const {
  if (conversation.displayName) {
    return "Group conversation \u201C" + marked(*conversation.displayName, marking) + "\u201D";
  }
  std::string title = conversation.isGroup ? "Group conversation with " : "Conversation with ";
  bool first = true;
  for (const Handle& participant : conversation.participants) {
    if (!first) title += ", ";
    title += fullLabel(participant, marking);
    first = false;
  }
  return title;
}

// Text containing '@' is keyed by its lowercased form; any other text is keyed by its numeric
// characters, keeping the last ten when there are eleven or more. "+1 (415) 555-0100" has eleven
// digits, 14155550100, so its key is "4155550100", the same key as "415-555-0100". Text with
// neither '@' nor digits gives an empty key.
std::string ExportOptions::contactKey(std::string_view text) {
  const std::string repaired = detail::repairUtf8(text);
  if (repaired.find('@') != std::string::npos) return detail::lowercased(repaired);
  const auto numeric = detail::numericCharacters(repaired);
  const std::size_t skip = numeric.size() >= 11 ? numeric.size() - 10 : 0;
  std::string key;
  for (std::size_t i = skip; i < numeric.size(); ++i) key += numeric[i];
  return key;
}

// Only the exact lowercase texts are recognized; any other text gives no size.
std::optional<ExportOptions::PaperSize> paperSize(std::string_view rawValue) {
  if (rawValue == "letter") return ExportOptions::PaperSize::letter;
  if (rawValue == "a4") return ExportOptions::PaperSize::a4;
  return std::nullopt;
}

const char* rawValue(ExportOptions::PaperSize size) { return size == ExportOptions::PaperSize::a4 ? "a4" : "letter"; }

// Sizes are in points: letter is 612 by 792, and every size other than a4 is treated as letter.
double pageWidth(ExportOptions::PaperSize size) { return size == ExportOptions::PaperSize::a4 ? 595.28 : 612; }

double pageHeight(ExportOptions::PaperSize size) { return size == ExportOptions::PaperSize::a4 ? 841.89 : 792; }

}  // namespace quorvel

// The listed fields go to the combiner in a fixed order, so options equal in all of them hash
// alike.
std::size_t std::hash<quorvel::ExportOptions>::operator()(const quorvel::ExportOptions& v) const noexcept {
  return quorvel::detail::HashCombiner()
      .add(v.caseTitle)
      .add(v.exhibitLabel)
      .add(v.batesPrefix)
      .add(v.batesStart)
      .add(v.batesDigits)
      .add(v.timeZone)
      .add(v.ownerName)
      .add(v.ownerIdentifier)
      .add(v.contactNames)
      .add(v.includeImages)
      .add(v.paperSize)
      .add(v.rangeStart)
      .add(v.rangeEnd)
      .add(v.appVersion)
      .add(v.skippedRows)
      .add(v.includeRecentlyDeleted)
      .add(v.showReceipts)
      .add(v.recentlyDeletedLeftOut)
      .add(v.maxPDFBytes)
      .add(v.writeDeclaration)
      .add(v.writeRSMF)
      .add(v.archivalPDF)
      .value();
}

std::size_t std::hash<quorvel::SourceInfo>::operator()(const quorvel::SourceInfo& v) const noexcept {
  return quorvel::detail::HashCombiner()
      .add(v.snapshotDate)
      .add(v.databaseSHA256)
      .add(v.databaseModified)
      .add(v.computerName)
      .add(v.exportedBy)
      .add(v.messagesFolder)
      .add(v.databaseWALSHA256)
      .add(v.databaseWALModified)
      .add(v.keepsRecentlyDeleted)
      .value();
}

std::size_t std::hash<quorvel::ExportResult>::operator()(const quorvel::ExportResult& v) const noexcept {
  return quorvel::detail::HashCombiner()
      .add(v.pdf)
      .add(v.pageCount)
      .add(v.firstBates)
      .add(v.lastBates)
      .add(v.messageCount)
      .add(v.embeddedImageCount)
      .add(v.embeddedVideoCount)
      .add(v.pageForMessage)
      .add(v.undecodablePictures)
      .value();
}
