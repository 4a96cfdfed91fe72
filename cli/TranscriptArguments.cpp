/*
 * Turns the shared transcript flags into an open library, one loaded conversation and its export
 * options. addTranscriptOptions binds each flag to a TranscriptArguments field. prepareTranscript
 * later runs settingsFrom, which checks the Bates start, time zone and paper and throws
 * UsageError. It then parses the date range, reads contact names, opens the folder, finds and
 * loads the conversation within the range, builds the options and filters the messages by them.
 * Contacts are read before the folder is opened, and the database's owner identifier is used only
 * when none was typed.
 */
#include "TranscriptArguments.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "QuorvelKit/Contacts.h"
#include "QuorvelKit/ExportSettings.h"
#include "QuorvelKit/Formatting.h"

namespace quorvel::cli {

namespace {

// A whole decimal number from 0 to the largest signed 64-bit value, with an
// optional "+". A negative number is refused in its own words, however many
// digits it has.
std::int64_t parseBatesStart(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // Only one leading "+" is skipped. from_chars accepts no "+", so "++5" stops at the second "+"
  // and is refused below.
  if (begin != end && *begin == '+') ++begin;
  std::int64_t value = 0;
  // from_chars accepts a leading "-", so "-5" parses to -5 with no error. When the number is out
  // of range, value is left at 0.
  const auto [stop, error] = std::from_chars(begin, end, value);
  const bool outOfRange = error == std::errc::result_out_of_range;
  // Refuses trailing characters ("12a" stops at "a"), empty text or a lone "+", and errors other
  // than range. It also refuses "+-5": after a skipped "+", a "-" is not a whole number. The begin
  // == end test comes first, so *begin is never read on empty text.
  if (stop != end || begin == end || (error != std::errc() && !outOfRange) || (begin != text.data() && *begin == '-')) {
    throw UsageError("--bates-start must be a whole number, not \"" + text + "\"");
  }
  // value < 0 catches "-5". "-99999999999999999999" is out of range and leaves value at 0, so the
  // sign is read from the text, and any negative gets the same message whatever its length.
  if (value < 0 || (outOfRange && *begin == '-')) throw UsageError("--bates-start must be 0 or more");
  // Only a positive number above 9223372036854775807 reaches here.
  if (outOfRange) {
    throw UsageError("--bates-start " + text + " is out of range: it must lie between 0 and " +
                     std::to_string(std::numeric_limits<std::int64_t>::max()));
  }
  return value;
}

// The settings form as these flags fill it; unset flags keep the form's initial values.
ExportSettings settingsFrom(const TranscriptArguments& arguments) {
  ExportSettings settings;
  if (arguments.caseTitle) settings.caseTitle = *arguments.caseTitle;
  if (arguments.exhibit) settings.exhibitLabel = *arguments.exhibit;
  if (arguments.ownerName) settings.ownerName = *arguments.ownerName;
  if (arguments.ownerID) settings.ownerIdentifier = *arguments.ownerID;
  if (arguments.batesPrefix) settings.batesPrefix = *arguments.batesPrefix;
  // Parsed only when given, so a bad --bates-start fails here before any file is opened.
  if (arguments.batesStart) settings.batesStart = parseBatesStart(*arguments.batesStart);
  if (arguments.timeZone) {
    // The zone is checked before it is stored. An unknown name becomes a usage error rather than a
    // later failure while formatting.
    if (!Formatting::isKnownTimeZone(*arguments.timeZone))
      throw UsageError("unknown time zone: " + *arguments.timeZone);
    settings.timeZoneID = *arguments.timeZone;
  }
  if (arguments.paper) {
    const auto size = paperSize(*arguments.paper);
    // A name paperSize does not know leaves size empty and ends as a usage error.
    if (!size) throw UsageError("--paper must be letter or a4");
    settings.paperSize = *size;
  }
  // The flags are inverted and always assigned, unlike the optional fields. Without --no-images,
  // includeImages is true.
  settings.includeImages = !arguments.noImages;
  settings.includeRecentlyDeleted = !arguments.noDeleted;
  settings.showReceipts = arguments.receipts;
  settings.archivalPDF = !arguments.noPDFA;
  if (arguments.maxPDFSize) settings.maxPDFBytes = parseMegabytes(*arguments.maxPDFSize);
  settings.writeDeclaration = !arguments.noDeclaration;
  return settings;
}

}  // namespace

// --folder and --conversation are required. CLI11 fills the optional fields only when their flags
// are given, which settingsFrom relies on to keep the form's initial values.
void addTranscriptOptions(CLI::App& command, TranscriptArguments& arguments) {
  command.add_option("--folder", arguments.folder, "Messages folder (holding chat.db)")->required();
  command.add_option("--conversation", arguments.conversation, "Conversation id, as listed")->required();
  command.add_option("--from", arguments.from, "Earliest instant, ISO 8601 (inclusive)");
  command.add_option("--to", arguments.to, "Latest instant, ISO 8601 (inclusive)");
  command.add_option("--case-title", arguments.caseTitle, "Name of the case");
  command.add_option("--exhibit", arguments.exhibit, "Exhibit label");
  command.add_option("--owner-name", arguments.ownerName, "How the owner is named");
  command.add_option("--owner-id", arguments.ownerID, "The owner's phone number or e-mail address");
  command.add_option("--bates-prefix", arguments.batesPrefix, "Text in front of every Bates number");
  command.add_option("--bates-start", arguments.batesStart, "Bates number of the cover");
  command.add_option("--time-zone", arguments.timeZone, "IANA time zone of every date");
  command.add_option("--paper", arguments.paper, "letter or a4");
  command.add_flag("--no-images", arguments.noImages, "List pictures and videos instead of showing them");
  command.add_flag("--no-deleted", arguments.noDeleted, "Leave out the messages moved to Recently Deleted");
  command.add_flag("--receipts", arguments.receipts, "Show when messages were delivered and read");
  command.add_flag("--no-pdfa", arguments.noPDFA, "Write a plain PDF rather than an archival one (PDF/A-2b)");
  command.add_option("--max-pdf-size", arguments.maxPDFSize,
                     "Split the PDF into parts of at most this many megabytes (1 MB = 1,000,000 bytes)");
  command.add_flag("--no-declaration", arguments.noDeclaration,
                   "Leave declaration.txt, the declaration ready to sign, out of the export");
  command.add_option("--contacts", arguments.contacts,
                     "Contact names from a vCard file, a Mac Contacts database or a copied AddressBook folder");
}

PreparedTranscript prepareTranscript(const TranscriptArguments& arguments) {
  ExportSettings settings = settingsFrom(arguments);
  // The dates are parsed before the contacts or the library are touched, so a bad --from fails
  // without opening anything.
  const auto [from, to] = parseDateRange(arguments.from, arguments.to);
  // An unreadable contacts source fails the command: an empty map would quietly drop the names.
  const auto contactNames =
      arguments.contacts ? Contacts::loadNames(*arguments.contacts) : std::map<std::string, std::string>();

  PreparedTranscript prepared;
  // The library is held by pointer in the result, so callers such as rsmf can keep using it after
  // this returns.
  prepared.library = std::make_unique<MessagesLibrary>(absoluteFolder(arguments.folder));
  // The transcript takes its totals from the loaded messages, not from the listing's counts.
  prepared.conversation = findConversation(*prepared.library, arguments.conversation, ConversationTotals::uncounted);
  // The load carries the messages and a count of skipped rows; both feed the options below.
  auto load = prepared.library->load(prepared.conversation, from, to);
  // As in the application: the owner's number from the database when none was typed.
  if (settings.ownerIdentifier.empty()) {
    if (auto owner = prepared.library->ownerIdentifier(prepared.conversation)) settings.ownerIdentifier = *owner;
  }
  // recentlyDeletedCount is taken from every loaded message before shownMessages filters them. The
  // count therefore includes messages that --no-deleted then leaves out.
  prepared.options = options(settings, contactNames, load.skippedRows, recentlyDeletedCount(load.messages));
  // The range is set after options() has built the rest, so these two fields always hold the
  // parsed dates.
  prepared.options.rangeStart = from;
  prepared.options.rangeEnd = to;
  // The loaded messages are moved in; load is not used after this.
  prepared.messages = shownMessages(std::move(load.messages), prepared.options);
  return prepared;
}

}  // namespace quorvel::cli
