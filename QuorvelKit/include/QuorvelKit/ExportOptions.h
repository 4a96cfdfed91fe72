// The plain values that travel with one export: what the user decided
// (ExportOptions), facts about the database snapshot (SourceInfo) and what
// rendering the PDF hands back (ExportResult), with the naming rules every
// output shares (Bates numbers, party labels, contact keys).
//
// Every value is copied freely; equality compares every stored field and
// std::hash combines them in declaration order. All operations are pure and may
// be called from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuorvelKit/DirectionControls.h"
#include "QuorvelKit/Model.h"
#include "QuorvelKit/Version.h"

namespace quorvel {

class MessagesLibrary;

// Everything decided about one export. The constructor without arguments gives
// every field its default; the application's settings rule then sets them.
struct ExportOptions {
  // Page size of the PDF. Raw values "letter" and "a4".
  enum class PaperSize { letter, a4 };

  std::string caseTitle;
  std::string exhibitLabel;
  std::string batesPrefix = "QV";
  // Number of the first page (the cover).
  std::int64_t batesStart = 1;
  // Minimum count of digits; shorter numbers get leading zeros.
  int batesDigits = 6;
  // IANA identifier of the zone every date of the export is written in;
  // defaults to the system's current zone.
  std::string timeZone;
  std::string ownerName = "Me";
  // The owner's phone number or e-mail address; may be empty.
  std::string ownerIdentifier;
  // Contact display names keyed by contactKey().
  std::map<std::string, std::string> contactNames;
  bool includeImages = true;
  PaperSize paperSize = PaperSize::letter;
  // The date filter applied when the messages were loaded; absent when none.
  std::optional<Instant> rangeStart;
  std::optional<Instant> rangeEnd;
  std::string appVersion = kVersion;
  // Message rows the loader left out.
  int skippedRows = 0;
  // Show the messages the owner moved to Recently Deleted (marked as such);
  // when false, the callers leave them out of the export.
  bool includeRecentlyDeleted = true;
  // Notes say when the owner's messages were delivered and read, and when
  // received ones were marked as read.
  bool showReceipts = false;
  // Messages moved to Recently Deleted that the settings left out of the
  // export; reported on the cover.
  int recentlyDeletedLeftOut = 0;
  // The largest size in bytes of one PDF file of the export; a longer PDF is
  // split at page boundaries into consecutive parts within it. Absent: never
  // split. Rendering ignores it; the export writer applies it.
  std::optional<std::int64_t> maxPDFBytes;
  // Whether the export writer adds declaration.txt, a declaration ready to
  // sign. Rendering ignores it.
  bool writeDeclaration = true;
  // Whether the export writer adds the conversation as RSMF files for review
  // platforms (RSMF::write). Rendering ignores it.
  bool writeRSMF = false;
  // Whether every PDF of the export is an archival PDF (PDF/A-2b): it claims
  // the standard in its metadata, names sRGB as its output intent and keeps to
  // the standard's rules. What is drawn is the same either way.
  bool archivalPDF = true;

  ExportOptions();

  bool operator==(const ExportOptions&) const = default;

  // The Bates number of a page index (0 is the cover): batesPrefix, then
  // index + batesStart in decimal, padded with leading zeros to batesDigits.
  // Longer numbers are never cut; a negative number keeps its "-" sign.
  std::string batesNumber(std::int64_t forPage) const;

  // How a party is named where both name and number matter. With a handle: the
  // contact name + " (" + formatted identifier + ")" when contactNames has the
  // handle's key, else the formatted identifier. Without a handle (the owner):
  // ownerName, + " (" + formatted ownerIdentifier + ")" when that is not empty.
  // Each name and identifier is put in as `marking` says.
  std::string fullLabel(const std::optional<Handle>& handle, NameMarking marking = NameMarking::plain) const;

  // The shortest name of a party: the contact name when contactNames has the
  // handle's key, else the formatted identifier; ownerName without a handle.
  // Marked as `marking` says.
  std::string displayName(const std::optional<Handle>& handle, NameMarking marking = NameMarking::plain) const;

  // Who sent a message or made a reaction, where both name and number matter:
  // fullLabel of the owner when isFromMe, else fullLabel of the sender's
  // handle, else (someone else, whose handle is not known) "Unknown sender",
  // so that no one else's words are put in the owner's name.
  std::string senderLabel(bool isFromMe, const std::optional<Handle>& sender,
                          NameMarking marking = NameMarking::plain) const;

  // The same with the shortest names: ownerName, displayName of the handle, or
  // "Unknown sender".
  std::string senderName(bool isFromMe, const std::optional<Handle>& sender,
                         NameMarking marking = NameMarking::plain) const;

  // The title of a conversation's transcript, as the cover, the page header
  // and the verification report name it: "Group conversation “name”" for a
  // named group; otherwise "Conversation with " (or "Group conversation with "
  // for a group) + the participants' fullLabel joined with ", ". The group's
  // name and the labels' names and identifiers are marked as `marking` says.
  std::string conversationTitle(const Conversation& conversation, NameMarking marking = NameMarking::plain) const;

  // The lookup key of a phone number or e-mail address in contactNames: a text
  // containing "@" in full Unicode lower case; otherwise its numeric characters
  // in order, of which only the last 10 are kept when there are 11 or more.
  static std::string contactKey(std::string_view text);
};

// Every paper size, in declaration order.
inline constexpr ExportOptions::PaperSize kAllPaperSizes[] = {ExportOptions::PaperSize::letter,
                                                              ExportOptions::PaperSize::a4};

// The paper size with exactly this raw value ("letter", "a4"); absent otherwise
// (so "A4" fails).
std::optional<ExportOptions::PaperSize> paperSize(std::string_view rawValue);

// "letter" or "a4".
const char* rawValue(ExportOptions::PaperSize size);

// Page size in PDF points: 612 × 792 for letter, 595.28 × 841.89 for a4.
double pageWidth(ExportOptions::PaperSize size);
double pageHeight(ExportOptions::PaperSize size);

// Facts about the database snapshot an export was made from.
struct SourceInfo {
  Instant snapshotDate = 0;
  // SHA-256 of the copied chat.db, lowercase hex.
  std::string databaseSHA256;
  // Modification time of chat.db in the Messages folder; absent when unknown.
  std::optional<Instant> databaseModified;
  std::string computerName;
  // Who made the export.
  std::string exportedBy;
  // The Messages folder the snapshot was taken from. When set, attachment
  // files are read only where they really lie inside it, and no export is
  // written at or under it; empty sets no such bound (values made by hand).
  std::filesystem::path messagesFolder;
  // SHA-256 of the copied chat.db-wal, lowercase hex; absent when the snapshot
  // copied no write-ahead log or an empty one.
  std::optional<std::string> databaseWALSHA256;
  // Modification time of chat.db-wal in the Messages folder; absent with
  // databaseWALSHA256 or when unknown.
  std::optional<Instant> databaseWALModified;
  // The database keeps the messages moved to Recently Deleted (so only those
  // deleted for good are missing from it).
  bool keepsRecentlyDeleted = false;

  // Member-wise; `exportedBy` defaults to defaultExportedBy(), and
  // `messagesFolder` to none.
  SourceInfo(Instant snapshotDate, std::string databaseSHA256, std::optional<Instant> databaseModified,
             std::string computerName, std::string exportedBy = defaultExportedBy(),
             std::filesystem::path messagesFolder = {}, std::optional<std::string> databaseWALSHA256 = std::nullopt,
             std::optional<Instant> databaseWALModified = std::nullopt, bool keepsRecentlyDeleted = false);

  // The snapshot facts of an open library, with its folderURL() as
  // `messagesFolder`, its WAL digest and modification time, and whether it
  // keeps Recently Deleted; `exportedBy` is defaultExportedBy().
  explicit SourceInfo(const MessagesLibrary& library);

  bool operator==(const SourceInfo&) const = default;

  // "Linux user " + the login name of the real user + " on " + the system's
  // version text (PRETTY_NAME of os-release, for example "Debian GNU/Linux 12
  // (bookworm)"); on macOS "macOS user " + login + " on " + the system version.
  static std::string defaultExportedBy();
};

// What rendering the PDF hands back. Page indexes count the cover as 0.
struct ExportResult {
  // The whole PDF document.
  std::vector<std::uint8_t> pdf;
  int pageCount = 0;
  // Bates numbers of page index 0 and of the last page.
  std::string firstBates;
  std::string lastBates;
  int messageCount = 0;
  int embeddedImageCount = 0;
  int embeddedVideoCount = 0;
  // For every message with at least one transcript item on a page: the index of
  // the first such page.
  std::map<std::int64_t, int> pageForMessage;
  // Picture files that exist but could not be decoded (each once, in the order
  // of the messages); their attachments are listed as "Attachment: " lines.
  std::vector<std::filesystem::path> undecodablePictures;

  bool operator==(const ExportResult&) const = default;
};

}  // namespace quorvel

template <>
struct std::hash<quorvel::ExportOptions> {
  std::size_t operator()(const quorvel::ExportOptions& value) const noexcept;
};
template <>
struct std::hash<quorvel::SourceInfo> {
  std::size_t operator()(const quorvel::SourceInfo& value) const noexcept;
};
template <>
struct std::hash<quorvel::ExportResult> {
  std::size_t operator()(const quorvel::ExportResult& value) const noexcept;
};
