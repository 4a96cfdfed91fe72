// Writing an export folder: the PDF the transcript renders, the attachment
// copies, the two CSV files and the verification report (the names of the
// files come from FileNames). Stateless; every operation may be called from
// any thread. Text arguments may hold ill-formed UTF-8, which is replaced by
// U+FFFD in the results.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "QuorvelKit/Clock.h"
#include "QuorvelKit/ExportOptions.h"
#include "QuorvelKit/FileNames.h"
#include "QuorvelKit/Model.h"
#include "QuorvelKit/PDFParts.h"

namespace quorvel::ExportBundle {

// The naming rules of FileNames, under the names the writer's callers know.
using FileNames::attachmentCopyName;
using FileNames::attachmentCopyNameEnding;
using FileNames::batesPrefixRefusal;
using FileNames::sanitize;

// Why no export may be written at `destination` made from the Messages folder
// `messagesFolder`: a sentence naming both when `destination` is that folder or
// lies anywhere under it, whatever symbolic links or mounts of the folder lead
// there, or when its links cannot be followed; absent when it may. Relative
// paths count from the working folder; neither path needs to exist. Reads
// the file system (links and folder identities) when called.
std::optional<std::string> destinationRefusal(const std::filesystem::path& destination,
                                              const std::filesystem::path& messagesFolder);

// Writes `bytes` as the file `file`, whole or not at all: into a new temporary
// file beside it that is then renamed into place, so that a failure (a full
// disk) leaves an earlier file as it was and nothing partial behind. An item
// already at `file` is replaced only when `replaceExisting`; otherwise the call
// fails with EEXIST, also when one appears meanwhile. Throws
// std::filesystem::filesystem_error carrying the operating system's reason.
void writeWholeFile(const std::filesystem::path& file, std::string_view bytes, bool replaceExisting);

// A request the writer turns down before writing anything because it cannot
// give a sound export; what() is a sentence for the user that says why.
class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One CSV field made safe for spreadsheet programs: a value that begins like a
// formula ("=", "@", or "+"/"-") gets a leading apostrophe, except a lone sign
// and a sign before a plain number or telephone number (nothing but number
// characters, blanks and ". , ( ) / -", at least one number character); a
// value with a comma, a double quote or a line break is enclosed in double
// quotes with inner double quotes doubled.
std::string escapeCSV(std::string_view value);

// The common layout of both CSV files: every field through escapeCSV, fields
// joined with ",", each record followed by CR LF.
std::string csvText(const std::vector<std::vector<std::string>>& records);

// The complete text of messages.csv: the header row, then one record per
// message in the given order with its page's Bates number (from
// result.pageForMessage), UTC and local dates, direction, sender, service,
// text, attachment names (the copy's name from attachmentNames, keyed by
// attachment rowID, else the attachment's displayName), reactions and the
// edit and unsend dates. `onMessage`, when set, is called before each
// message's record with the count of records made so far; what it throws
// leaves csv as it was thrown, and the text made so far goes.
std::string csv(const std::vector<Message>& messages, const ExportResult& result, const ExportOptions& options,
                const std::map<std::int64_t, std::string>& attachmentNames,
                const std::function<void(std::size_t done)>& onMessage = {});

// The header row of attachments-missing.csv: message_id, attachment_id,
// filename, reason.
std::vector<std::string> missingAttachmentsHeader();

// One row of attachments-missing.csv: the message id and attachment rowID in
// decimal, the attachment's displayName as stored, and the reason.
std::vector<std::string> missingAttachmentRow(std::int64_t messageID, const Attachment& attachment,
                                              const std::string& reason);

// One file listed in the verification report: its name relative to the export
// folder and its location.
struct ListedFile {
  std::string name;
  std::filesystem::path location;

  bool operator==(const ListedFile&) const = default;
};

// What the verification report states besides the files it lists and the
// facts of the rendered PDF.
struct ReportFacts {
  // The transcript's title (ExportOptions::conversationTitle).
  std::string conversationTitle;
  // The options of the export: its time zone and the version of Quorvel.
  ExportOptions options;
  // The snapshot the export was made from.
  SourceInfo source;
  // When the export was prepared.
  Instant prepared = 0;
  // The files the PDF was divided into; their bytes are not read.
  std::vector<PDFPart> pdfParts;
  std::int64_t copiedAttachments = 0;
  std::int64_t unavailableAttachments = 0;
};

// The text of verification.txt (LF line ends): the conversation, when and by
// whom it was prepared, the message and page counts of `result` (its bytes
// are not read), the snapshot facts (with a "WAL SHA-256:" line when the
// source has that digest), how to check the files, the attachment counts
// (with a WARNING line when any is unavailable) and a table of SHA-256, size
// and name of every listed file, in the given order. When `facts.pdfParts`
// holds more than one part, a "PDF files:" line after "Pages:" gives their
// count and Bates ranges. Dates are written in the options' time zone.
// `onFileHashed`, when set, is called with the count of files hashed so far
// after each one. Reads and hashes every listed file; throws
// std::filesystem::filesystem_error when one cannot be read, returning nothing.
std::string verificationReport(const std::vector<ListedFile>& files, const ExportResult& result,
                               const ReportFacts& facts,
                               const std::function<void(std::size_t hashed)>& onFileHashed = {});

// What the writer did.
struct Summary {
  std::filesystem::path folder;    // the export folder that was made
  std::filesystem::path pdfURL;    // the PDF inside it (the first part when it was split)
  ExportResult result;             // the rendering of the PDF, without its bytes (`pdf` is empty)
  int copiedAttachments = 0;       // files copied into "attachments"
  int unavailableAttachments = 0;  // rows of attachments-missing.csv
  // Every PDF file in order: pdfURL alone, or each part when it was split.
  std::vector<std::filesystem::path> pdfURLs;
  // Every RSMF file in part order; none unless options.writeRSMF.
  std::vector<std::filesystem::path> rsmfURLs;
  // SHA-256 of verification.txt, lowercase hex: the one file the report
  // cannot vouch for, to be stated beside the export.
  std::string reportSHA256;

  bool operator==(const Summary&) const = default;
};

// Where a running export stands, for a progress display. The stages come in
// this order; within one, `done` never falls.
struct WriteProgress {
  enum class Stage {
    layingOut,  // the transcript's items: `done` messages of `total` measured
    drawing,    // the PDF: `done` pages of `total` drawn, the cover included
    copying,    // `done` attachments of `total` looked at
    indexing,   // messages.csv: `done` records of `total` messages made
    packaging,  // the RSMF files: `done` events of `total` with their files in place
    hashing,    // the report: `done` files of `total` hashed
  };
  Stage stage = Stage::layingOut;
  std::size_t done = 0;
  std::size_t total = 0;

  bool operator==(const WriteProgress&) const = default;
};
using ProgressHandler = std::function<void(const WriteProgress&)>;

// Writes a new export folder inside `into`: named sanitize(name), or with
// " 2", " 3"... when an item of that name exists. It holds <N>.pdf (N the
// unnumbered name) or, when options.maxPDFBytes is set and the PDF is larger,
// its parts "N (part k of n).pdf" (PDFParts), messages.csv, byte-for-byte
// copies of the readable attachment files in "attachments" (named by
// attachmentCopyName), attachments-missing.csv for the ones that could not be
// copied, when options.writeRSMF the conversation as RSMF files "N.rsmf" or
// "N (part k of n).rsmf" (RSMF::write, its zips holding the copies as
// read back from the folder, under their names; written through the folder
// held open), SHA256SUMS (every file before it, in the report's order, as
// sha256SumsText lays it out), verification.txt (listing SHA256SUMS as its
// last row), and last, when options.writeDeclaration, declaration.txt, which
// states the report's digest and is listed in neither. An attachment that belongs to two
// messages of one page is copied once. Copies are made by the kernel, never
// read into memory, and only from regular files. Never replaces or removes an
// existing item. The export folder is made once and held open: every file is
// written into it, and read back for the report, through that descriptor and
// never through a link, so a folder renamed or replaced by a link meanwhile
// does not lead the writing anywhere else. Each file is read back for its
// digest on one of a few hashing threads as soon as it is closed, while the
// later files are still being written; the report lists them in its own order
// whatever order they finish in.
//
// With source.messagesFolder set, every attachment file is opened and then
// checked through the open descriptor to really lie inside that folder (a file
// that no longer does is listed as not recognized), and `into` at or under that
// folder is refused.
//
// Throws Refusal before anything is written when `into` lies in the Messages
// folder (destinationRefusal) or the Bates prefix leaves no room in the copy
// names (batesPrefixRefusal). The PDF is rendered and divided before the folder
// is made, into temporary files in `into` (made when missing) that are renamed
// into the folder once it exists and removed on any failure or stop, so a
// transcript that cannot be made (TranscriptFailure, from
// PDFExporter::renderToFile), a PDF that cannot be written or a page larger
// than the limit (PageTooLargeError) leaves nothing behind but `into`. The
// document is never whole in memory. Otherwise throws the error of the
// first step that fails (std::filesystem::filesystem_error for the file
// system); what was written stays, and the folder has no verification.txt.
// Every file is written whole
// or not at all (through a temporary file beside it, or for a copy removed
// when it fails midway), so a full disk leaves no truncated PDF or copy.
// `progress`, when set, is called on the calling thread: while the PDF is
// rendered as PDFExporter::renderOrThrow calls its handler (the first call
// comes before anything is read), before each attachment is looked at and
// once after the last, before each record of messages.csv, before each CSV
// file is written and between its 1 MiB chunks (with done == total), when
// RSMF files are written before them and as RSMF::write reports (before each
// attachment file is read into a zip), and
// before the report's digests are taken, while it waits for one whenever a
// hashing thread finishes a 1 MiB chunk, then once for each 1 MiB chunk of each
// file and after each one as its digest is taken in the report's order
// (SHA256SUMS counted among them). It is never called from a hashing thread.
// It may throw to stop the export: the exception leaves write as it was
// thrown, once the hashing threads have stopped (within a chunk each); no
// thread outlives the call. Thrown while rendering
// it leaves nothing behind. Thrown while copying, the folder holds the PDF (or
// its parts) and the copies made so far, each whole, since the calls come
// between copies; thrown while making or writing a CSV file, also the CSV
// files written before it, never a part of that one; thrown while hashing,
// also messages.csv, attachments-missing.csv and perhaps SHA256SUMS; thrown
// while the RSMF files are written, or when their writing fails, none of them
// is left (RSMF::write's own clean-up), the files before them stay. Either
// way the folder has no verification.txt, so verify refuses it as unfinished.
// A name holding "\", LF or CR, which the naming rules never give, fails with
// UnlistableNameError before SHA256SUMS is written.
// `clock` is where the cover and the report read the preparation time (fixed
// only by tests).
// `messages` is taken by value: a caller done with its messages moves them in,
// and the transcript then works on them without a second copy.
Summary write(const Conversation& conversation, std::vector<Message> messages, const ExportOptions& options,
              const SourceInfo& source, const std::filesystem::path& into, std::string_view name,
              const ProgressHandler& progress = {}, const Clock& clock = currentInstant);

}  // namespace quorvel::ExportBundle
