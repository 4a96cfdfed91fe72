// Writing one export folder: PDF, attachment copies, CSV files, report.
#include "QuorvelKit/ExportBundle.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "QuorvelKit/AttachmentCopies.h"
#include "QuorvelKit/Declaration.h"
#include "QuorvelKit/ExportSettings.h"
#include "QuorvelKit/Hashing.h"
#include "QuorvelKit/PDFExporter.h"
#include "QuorvelKit/PDFParts.h"
#include "QuorvelKit/Sha256Sums.h"
#include "bundle/CSVRecords.h"
#include "bundle/ListedFileHasher.h"
#include "bundle/ListedFileReport.h"
#include "bundle/OpenedAttachment.h"
#include "rsmf/RSMFInFolder.h"
#include "support/ConfinedFile.h"
#include "support/FileWriting.h"
#include "support/TemporaryFile.h"

namespace quorvel::ExportBundle {

namespace fs = std::filesystem;

namespace {

// Makes the first of N, "N 2", "N 3"... that names no existing item in `into`
// (a dangling link counts as an item) and opens it; the export is written
// through that descriptor alone from then on. The folder itself is made with
// mkdir, which fails on any existing item, so a folder that appears between
// the look and the making is never taken over: the next number is tried
// instead.
detail::OpenFolder makeNewFolder(const fs::path& into, const std::string& name) {
  const detail::OpenFolder destination = detail::openFolder(into);
  for (long long k = 1;; ++k) {
    const std::string candidate = k == 1 ? name : name + " " + std::to_string(k);
    struct stat existing {};
    if (::fstatat(destination.descriptor.get(), candidate.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) continue;
    try {
      return detail::makeFolder(destination, candidate);
    } catch (const fs::filesystem_error& failure) {
      if (failure.code() != std::errc::file_exists) throw;
    }
  }
}

constexpr std::string_view kAttachmentsFolder = "attachments";

// SHA256SUMS holds the rows hashed for the report.
std::string sha256Sums(const std::vector<detail::ListedRow>& rows) {
  std::vector<FileDigest> digests;
  for (const detail::ListedRow& row : rows) digests.push_back({row.name, row.sha256});
  return sha256SumsText(digests);
}

DeclarationFacts declarationFacts(const Conversation& conversation, const std::vector<Message>& messages,
                                  const ReportFacts& facts, const ExportResult& result, std::string reportSHA256) {
  const ExportOptions& options = facts.options;
  std::vector<std::string> participants;
  for (const Handle& participant : conversation.participants) participants.push_back(options.fullLabel(participant));
  participants.push_back(options.fullLabel(std::nullopt));
  return DeclarationFacts{.caseTitle = options.caseTitle,
                          .exhibitLabel = options.exhibitLabel,
                          .conversationTitle = facts.conversationTitle,
                          .participants = std::move(participants),
                          .rangeStart = options.rangeStart,
                          .rangeEnd = options.rangeEnd,
                          .timeZone = options.timeZone,
                          .appVersion = options.appVersion,
                          .source = facts.source,
                          .pageCount = result.pageCount,
                          .firstBates = result.firstBates,
                          .lastBates = result.lastBates,
                          .messageCount = result.messageCount,
                          .copiedAttachments = static_cast<int>(facts.copiedAttachments),
                          .unavailableAttachments = static_cast<int>(facts.unavailableAttachments),
                          .recentlyDeletedShown = recentlyDeletedCount(messages),
                          .reportSHA256 = std::move(reportSHA256)};
}

}  // namespace

Summary write(const Conversation& conversation, std::vector<Message> given, const ExportOptions& options,
              const SourceInfo& source, const fs::path& into, std::string_view name, const ProgressHandler& progress,
              const Clock& clock) {
  const auto report = [&](WriteProgress::Stage stage, std::size_t done, std::size_t total) {
    if (progress) progress(WriteProgress{stage, done, total});
  };

  if (!source.messagesFolder.empty()) {
    if (auto refusal = destinationRefusal(into, source.messagesFolder)) throw Refusal(*refusal);
  }
  if (auto refusal = batesPrefixRefusal(options, given)) throw Refusal(*refusal);

  const std::string baseName = sanitize(name);

  // Rendered and divided before the folder exists, into temporary files in the
  // destination that are renamed into the folder once it is made: a PDF that
  // cannot be filed within the limit fails here, and no half-written PDF is
  // ever in an export folder. Leaving by an exception removes them.
  if (!into.empty()) fs::create_directories(into);
  std::optional<detail::TemporaryFile> wholePDF(std::in_place, into, baseName + ".pdf");
  // The exporter holds the messages; everything after the rendering reads
  // them there.
  PDFExporter exporter(conversation, std::move(given), options, source);
  const std::vector<Message>& messages = exporter.messages;
  exporter.clock = clock;
  const ExportResult result = exporter.renderToFile(wholePDF->path(), [&](const RenderProgress& rendering) {
    report(rendering.stage == RenderProgress::Stage::layingOut ? WriteProgress::Stage::layingOut
                                                               : WriteProgress::Stage::drawing,
           rendering.done, rendering.total);
  });
  std::vector<PDFPart> parts;
  std::vector<detail::TemporaryFile> partPDFs;
  if (options.maxPDFBytes) {
    parts = PDFParts::split(wholePDF->path(), result, options, *options.maxPDFBytes, [&](int part, int partCount) {
      partPDFs.emplace_back(into, FileNames::pdfPartName(baseName, part, partCount));
      return partPDFs.back().path();
    });
  }

  const detail::OpenFolder folder = makeNewFolder(into, baseName);
  // Whole or not at all, and never in place of anything.
  const auto writeFile = [&folder](const std::string& fileName, std::string_view bytes,
                                   const std::function<void()>& betweenChunks = {}) {
    detail::writeAtomically(folder, fileName, bytes, detail::ExistingItem::keep, betweenChunks);
    return ListedFile{fileName, folder.path / fileName};
  };
  std::optional<detail::OpenFolder> attachmentsFolder;
  // Each file is read again through the folders held open, as it was written.
  const detail::ListedFileOpener openWritten = [&folder, &attachmentsFolder](const ListedFile& file) {
    const std::string prefix = std::string(kAttachmentsFolder) + "/";
    return file.name.starts_with(prefix) ? detail::openFile(*attachmentsFolder, file.name.substr(prefix.size()))
                                         : detail::openFile(folder, file.name);
  };
  // Every file is hashed as soon as it is closed, while the next ones are
  // written; leaving by an exception stops and joins the hashing threads.
  detail::ListedFileHasher hasher(openWritten);
  const auto moveIn = [&folder](detail::TemporaryFile& file, const std::string& fileName) {
    file.moveInto(folder, fileName);
    return ListedFile{fileName, folder.path / fileName};
  };
  std::vector<ListedFile> files;
  if (parts.size() > 1) {
    const int partCount = static_cast<int>(parts.size());
    for (int k = 0; k < partCount; ++k) {
      files.push_back(
          moveIn(partPDFs[static_cast<std::size_t>(k)], FileNames::pdfPartName(baseName, k + 1, partCount)));
    }
    wholePDF.reset();
  } else if (!partPDFs.empty()) {
    // Only the rewritten document fits within the limit.
    files.push_back(moveIn(partPDFs.front(), baseName + ".pdf"));
    wholePDF.reset();
  } else {
    files.push_back(moveIn(*wholePDF, baseName + ".pdf"));
  }
  std::vector<fs::path> pdfs;
  for (const ListedFile& pdf : files) {
    pdfs.push_back(pdf.location);
    hasher.add(pdf);
  }
  const std::size_t pdfFileCount = files.size();

  std::size_t attachmentTotal = 0;
  for (const auto& message : messages) attachmentTotal += message.attachments.size();

  std::vector<std::vector<std::string>> missing{missingAttachmentsHeader()};
  std::map<std::int64_t, std::string> attachmentNames;
  AttachmentCopies copies;
  // An attachment row joined to two messages of one page would get the same
  // copy name twice; it is copied once and both messages name that copy.
  std::unordered_map<std::int64_t, std::vector<std::string>> copiedNamesByRowID;
  const detail::FolderConfinement confinement(source.messagesFolder);
  int copied = 0;
  std::size_t looked = 0;
  for (const auto& message : messages) {
    for (const auto& attachment : message.attachments) {
      report(WriteProgress::Stage::copying, looked++, attachmentTotal);
      const auto markMissing = [&](const std::string& reason) {
        missing.push_back(missingAttachmentRow(message.id, attachment, reason));
        copies[{message.id, attachment.rowID}] = {"", reason, std::nullopt};
      };
      if (const auto reason = attachment.unavailabilityReason()) {
        markMissing(*reason);
        continue;
      }
      const std::string copyName = attachmentCopyNameOnPage(options, result, message.id, attachment);
      auto& namesOfRow = copiedNamesByRowID[attachment.rowID];
      if (std::find(namesOfRow.begin(), namesOfRow.end(), copyName) == namesOfRow.end()) {
        const detail::OpenedAttachment original = detail::openAttachment(confinement, attachment);
        if (original.unavailable) {
          markMissing(*original.unavailable);
          continue;
        }
        if (!attachmentsFolder) attachmentsFolder = detail::makeFolder(folder, std::string(kAttachmentsFolder));
        detail::copyNewFile(original.descriptor.get(), *attachment.fileURL, *attachmentsFolder, copyName);
        namesOfRow.push_back(copyName);
        files.push_back({std::string(kAttachmentsFolder) + "/" + copyName, attachmentsFolder->path / copyName});
        hasher.add(files.back());
        ++copied;
      }
      attachmentNames[attachment.rowID] = copyName;
      copies[{message.id, attachment.rowID}] = {copyName, std::nullopt, attachmentsFolder->path / copyName};
    }
  }
  report(WriteProgress::Stage::copying, attachmentTotal, attachmentTotal);

  const auto indexed = [&] { report(WriteProgress::Stage::indexing, messages.size(), messages.size()); };
  // Written as its records are made: the text of a long conversation's index
  // is tens of megabytes.
  detail::writeThroughTemporaryFile(folder, "messages.csv", detail::ExistingItem::keep, [&](int fd) {
    int error = 0;
    detail::csvPieces(
        messages, result, options, attachmentNames,
        [&](std::size_t done) { report(WriteProgress::Stage::indexing, done, messages.size()); },
        [&](std::string_view piece) {
          if (error == 0) error = detail::writeAll(fd, piece);
        });
    // A stop here leaves no messages.csv: the temporary file goes.
    indexed();
    return error;
  });
  const ListedFile indexFile{"messages.csv", folder.path / "messages.csv"};
  hasher.add(indexFile);
  files.insert(files.begin() + static_cast<std::ptrdiff_t>(pdfFileCount), indexFile);
  if (missing.size() > 1) {
    const std::string missingText = csvText(missing);
    indexed();
    files.push_back(writeFile("attachments-missing.csv", missingText, indexed));
    hasher.add(files.back());
  }
  const int unavailable = static_cast<int>(missing.size() - 1);
  std::vector<fs::path> rsmfFiles;
  if (options.writeRSMF) {
    // Read from the copies just made, only inside the export folder, so that
    // the zips hold what the folder holds even if an original changed since.
    SourceInfo fromCopies = source;
    fromCopies.messagesFolder = folder.path;
    const auto packed = [&](std::size_t done, std::size_t total) {
      report(WriteProgress::Stage::packaging, done, total);
    };
    packed(0, messages.size());
    rsmfFiles = detail::writeRSMFInto(folder, baseName + ".rsmf", conversation, messages, result, options, copies,
                                      fromCopies, {.progress = packed});
    for (const fs::path& written : rsmfFiles) {
      files.push_back({written.filename().string(), written});
      hasher.add(files.back());
    }
  }

  // SHA256SUMS is hashed last, after the files it lists.
  const std::size_t hashTotal = files.size() + 1;
  std::size_t hashed = 0;
  report(WriteProgress::Stage::hashing, hashed, hashTotal);
  const ReportFacts facts{.conversationTitle = options.conversationTitle(conversation),
                          .options = options,
                          .source = source,
                          .prepared = clock(),
                          .pdfParts = std::move(parts),
                          .copiedAttachments = copied,
                          .unavailableAttachments = unavailable};
  const auto onFileHashed = [&](std::size_t count) {
    hashed = count;
    report(WriteProgress::Stage::hashing, hashed, hashTotal);
  };
  const auto betweenChunks = [&] { report(WriteProgress::Stage::hashing, hashed, hashTotal); };
  std::vector<detail::ListedRow> rows = hasher.rows(files, onFileHashed, 0, betweenChunks);
  const ListedFile sumsFile = writeFile(std::string(kSha256SumsName), sha256Sums(rows));
  hasher.add(sumsFile);
  const std::vector<detail::ListedRow> sumsRow = hasher.rows({sumsFile}, onFileHashed, rows.size(), betweenChunks);
  rows.push_back(sumsRow.front());
  const ListedFile reportFile = writeFile("verification.txt", detail::verificationReportText(rows, result, facts));
  const std::string reportSHA256 = Hashing::sha256Hex(openWritten(reportFile).get(), reportFile.location);
  // Written last: it states the report's digest, and no list covers it.
  if (options.writeDeclaration) {
    writeFile(std::string(kDeclarationName),
              declarationText(declarationFacts(conversation, messages, facts, result, reportSHA256)));
  }
  return Summary{folder.path, pdfs.front(), result, copied, unavailable, pdfs, std::move(rsmfFiles), reportSHA256};
}

}  // namespace quorvel::ExportBundle
