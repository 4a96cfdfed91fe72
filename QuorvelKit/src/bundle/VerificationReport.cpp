/*
 * Builds the plain-text verification report. listedRow reads a file's size and SHA-256 from one
 * already open descriptor, and hashListedFiles does that for each file in order through the
 * caller's opener. verificationReportText lays out the header facts, the checking instructions and
 * the table of rows. verificationReport is the path that opens each file by its location; other
 * callers pass an opener that reaches files another way. The finished text passes through
 * repairUtf8, so invalid bytes from names or facts do not reach the file.
 */
#include "bundle/ListedFileReport.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "QuorvelKit/Formatting.h"
#include "QuorvelKit/Hashing.h"
#include "support/Utf8.h"

namespace quorvel::detail {

namespace {

// Header labels are padded so that every value starts in column 20.
std::string field(std::string_view label, std::string_view value) {
  // Pads the label to 19 characters: "Pages:" (6) gets 13 spaces, so its value starts in column
  // 20. A longer label is kept whole and pushes its value right.
  std::string line(label);
  if (line.size() < 19) line.append(19 - line.size(), ' ');
  return line + std::string(value);
}

// Never truncates; text already at or past the width comes back unchanged.
std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

ListedRow listedRow(const ExportBundle::ListedFile& file, const FileDescriptor& opened,
                    const std::function<void()>& betweenChunks) {
  struct stat info {};
  // fstat on the descriptor describes the file that was opened, not whatever its path names by
  // now.
  if (::fstat(opened.get(), &info) != 0) {
    throw std::filesystem::filesystem_error("Cannot read the attributes of the file", file.location,
                                            std::error_code(errno, std::generic_category()));
  }
  // Directories, devices and pipes report size 0 instead of st_size.
  const auto size = S_ISREG(info.st_mode) ? static_cast<std::uintmax_t>(info.st_size) : 0;
  // The hash is read from the same descriptor whose attributes were just taken.
  return {file.name, size, Hashing::sha256Hex(opened.get(), file.location, betweenChunks)};
}

std::vector<ListedRow> hashListedFiles(const std::vector<ExportBundle::ListedFile>& files, const ListedFileOpener& open,
                                       const std::function<void(std::size_t hashed)>& onFileHashed,
                                       std::size_t alreadyHashed, const std::function<void()>& betweenChunks) {
  std::vector<ListedRow> rows;
  // Counting starts at alreadyHashed so a caller gets one running total; with alreadyHashed 3,
  // onFileHashed receives 4, 5 and so on.
  std::size_t hashed = alreadyHashed;
  for (const ExportBundle::ListedFile& file : files) {
    rows.push_back(listedRow(file, open(file), betweenChunks));
    ++hashed;
    if (onFileHashed) onFileHashed(hashed);
  }
  return rows;
}

std::string verificationReportText(const std::vector<ListedRow>& rows, const ExportResult& result,
                                   const ExportBundle::ReportFacts& facts) {
  const ExportOptions& options = facts.options;
  const SourceInfo& source = facts.source;
  const std::vector<PDFPart>& pdfParts = facts.pdfParts;
  const Formatting::DateFormatter date = Formatting::formatter("yyyy-MM-dd HH:mm:ss zzz", options.timeZone);

  std::vector<std::string> lines = {
      "Quorvel verification report",
      std::string(30, '='),
      "",
      field("Conversation:", facts.conversationTitle),
      field("Prepared:", date.string(facts.prepared) + " with Quorvel " + options.appVersion),
      field("Exported by:", source.exportedBy),
      field("Messages:", std::to_string(result.messageCount)),
      field("Pages:", std::to_string(result.pageCount) + " (" + result.firstBates + " to " + result.lastBates + ")"),
  };
  // One PDF's range is already on the Pages line, so parts are listed only when there are two or
  // more.
  if (pdfParts.size() > 1) {
    std::string ranges;
    for (const PDFPart& part : pdfParts) {
      ranges += (ranges.empty() ? "" : ", ") + part.firstBates + " to " + part.lastBates;
    }
    lines.push_back(field("PDF files:", std::to_string(pdfParts.size()) + " (" + ranges + ")"));
  }
  lines.insert(lines.end(), {
                                field("Time zone:", options.timeZone),
                                field("Computer:", source.computerName),
                                field("Source snapshot:", date.string(source.snapshotDate)),
                                field("Database modified:",
                                      source.databaseModified ? date.string(*source.databaseModified) : "unknown"),
                                field("Source SHA-256:", source.databaseSHA256 + "  (chat.db copy at snapshot time)"),
                            });
  // The WAL line appears only when a WAL copy was hashed.
  if (source.databaseWALSHA256) {
    lines.push_back(field("WAL SHA-256:", *source.databaseWALSHA256 + "  (chat.db-wal copy at snapshot time)"));
  }
  lines.insert(
      lines.end(),
      {
          "",
          "Courts decide whether evidence is accepted. This report lists the files and their SHA-256 values.",
          "",
          "To check that a file has not changed since export, compute its SHA-256",
          "(for example: sha256sum \"file name\" or shasum -a 256 \"file name\" in a terminal) and compare it "
          "with the list below.",
          "",
          "To check every file at once, run in this folder: sha256sum -c SHA256SUMS (Linux) or shasum -a 256 -c "
          "SHA256SUMS (macOS).",
          "",
          "In messages.csv, values that begin like a spreadsheet formula (=, @, or +/- unless the whole",
          "value is a plain number or telephone number) are prefixed with an apostrophe so spreadsheet "
          "apps display them as text.",
          "",
          "Attachment originals copied: " + std::to_string(facts.copiedAttachments),
          "Attachment originals unavailable: " + std::to_string(facts.unavailableAttachments),
      });
  if (facts.unavailableAttachments >= 1) {
    lines.push_back(
        "WARNING: This export does not contain every original attachment. See attachments-missing.csv for the "
        "affected messages and files.");
  }
  lines.push_back("");
  // The header widths match the rows: 64 hex characters plus two spaces make 66, and a size padded
  // to 11 plus one space makes 12.
  lines.push_back(padded("SHA-256", 66) + padded("Size", 12) + "File");

  for (const ListedRow& row : rows) {
    lines.push_back(row.sha256 + "  " + padded(std::to_string(row.size), 11) + " " + row.name);
  }

  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return repairUtf8(text);
}

}  // namespace quorvel::detail

namespace quorvel::ExportBundle {

std::string verificationReport(const std::vector<ListedFile>& files, const ExportResult& result,
                               const ReportFacts& facts, const std::function<void(std::size_t hashed)>& onFileHashed) {
  // O_CLOEXEC keeps the descriptor from being inherited by child processes; a failed open becomes
  // a filesystem_error carrying errno.
  const auto openByLocation = [](const ListedFile& file) {
    detail::FileDescriptor opened(::open(file.location.c_str(), O_RDONLY | O_CLOEXEC));
    if (!opened) {
      throw std::filesystem::filesystem_error("Cannot open file for hashing", file.location,
                                              std::error_code(errno, std::generic_category()));
    }
    return opened;
  };
  // All hashing runs here on the calling thread, starting from a count of 0 and with no
  // betweenChunks callback.
  return detail::verificationReportText(detail::hashListedFiles(files, openByLocation, onFileHashed), result, facts);
}

}  // namespace quorvel::ExportBundle
