// Writing one export folder: PDF, attachment copies, CSV files, report.
#include "QuorvelKit/ExportBundle.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>

#include "QuorvelKit/Hashing.h"
#include "QuorvelKit/PDFExporter.h"
#include "QuorvelKit/PDFParts.h"
#include "support/ConfinedFile.h"
#include "support/FileWriting.h"

namespace quorvel::ExportBundle {

namespace fs = std::filesystem;

namespace {

// Makes the first of N, "N 2", "N 3"... that names no existing item in `into`
// (a dangling link counts as an item). The folder itself is made with mkdir,
// which fails on any existing item, so a folder that appears between the look
// and the making is never taken over: the next number is tried instead.
fs::path makeNewFolder(const fs::path& into, const std::string& name) {
  if (!into.empty()) fs::create_directories(into);
  for (long long k = 1;; ++k) {
    const fs::path candidate = into / (k == 1 ? name : name + " " + std::to_string(k));
    if (fs::exists(fs::symlink_status(candidate))) continue;
    if (::mkdir(candidate.c_str(), 0777) == 0) return candidate;
    if (errno != EEXIST) {
      throw fs::filesystem_error("Cannot create folder", candidate, std::error_code(errno, std::generic_category()));
    }
  }
}

}  // namespace

Summary write(const Conversation& conversation, const std::vector<Message>& messages, const ExportOptions& options,
              const SourceInfo& source, const fs::path& into, std::string_view name, const ProgressHandler& progress,
              const Clock& clock) {
  const auto report = [&](WriteProgress::Stage stage, std::size_t done, std::size_t total) {
    if (progress) progress(WriteProgress{stage, done, total});
  };

  if (!source.messagesFolder.empty()) {
    if (auto refusal = destinationRefusal(into, source.messagesFolder)) throw Refusal(*refusal);
  }
  if (auto refusal = batesPrefixRefusal(options, messages)) throw Refusal(*refusal);

  const std::string baseName = sanitize(name);

  // Rendered and divided before anything is written: a PDF that cannot be
  // filed within the limit fails here, before the folder exists.
  report(WriteProgress::Stage::rendering, 0, 1);
  PDFExporter exporter(conversation, messages, options, source);
  exporter.clock = clock;
  const ExportResult result = exporter.renderOrThrow();
  std::vector<PDFPart> parts;
  if (options.maxPDFBytes) parts = PDFParts::split(result, options, *options.maxPDFBytes);

  const fs::path folder = makeNewFolder(into, baseName);
  std::vector<ListedFile> files;
  std::vector<fs::path> pdfs;
  if (parts.size() > 1) {
    const int partCount = static_cast<int>(parts.size());
    for (int k = 0; k < partCount; ++k) {
      const std::string partName = FileNames::pdfPartName(baseName, k + 1, partCount);
      std::vector<std::uint8_t>& bytes = parts[static_cast<std::size_t>(k)].pdf;
      detail::writeAtomically(folder / partName,
                              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                              detail::ExistingItem::keep);
      bytes = {};
      files.push_back({partName, folder / partName});
      pdfs.push_back(folder / partName);
    }
  } else {
    const fs::path pdf = folder / (baseName + ".pdf");
    detail::writeAtomically(pdf, std::string_view(reinterpret_cast<const char*>(result.pdf.data()), result.pdf.size()),
                            detail::ExistingItem::keep);
    files.push_back({baseName + ".pdf", pdf});
    pdfs.push_back(pdf);
  }
  const std::size_t pdfFileCount = files.size();

  std::size_t attachmentTotal = 0;
  for (const auto& message : messages) attachmentTotal += message.attachments.size();

  std::vector<std::vector<std::string>> missing{missingAttachmentsHeader()};
  std::map<std::int64_t, std::string> attachmentNames;
  // An attachment row joined to two messages of one page would get the same
  // copy name twice; it is copied once and both messages name that copy.
  std::unordered_map<std::int64_t, std::vector<std::string>> copiedNamesByRowID;
  const fs::path attachmentsFolder = folder / "attachments";
  const detail::FolderConfinement confinement(source.messagesFolder);
  int copied = 0;
  std::size_t looked = 0;
  for (const auto& message : messages) {
    for (const auto& attachment : message.attachments) {
      report(WriteProgress::Stage::copying, looked++, attachmentTotal);
      if (const auto reason = attachment.unavailabilityReason()) {
        missing.push_back(missingAttachmentRow(message.id, attachment, *reason));
        continue;
      }
      const auto page = result.pageForMessage.find(message.id);
      const std::string copyName = attachmentCopyName(
          options, page != result.pageForMessage.end() ? std::optional<std::int64_t>(page->second) : std::nullopt,
          attachment);
      auto& namesOfRow = copiedNamesByRowID[attachment.rowID];
      if (std::find(namesOfRow.begin(), namesOfRow.end(), copyName) == namesOfRow.end()) {
        // Opened now and checked through the descriptor: the path may lead
        // elsewhere than when it was placed (a folder swapped for a link).
        const detail::ConfinedFile original = confinement.open(*attachment.fileURL);
        if (original.refusal != detail::ConfinedFile::Refusal::none) {
          missing.push_back(missingAttachmentRow(message.id, attachment,
                                                 original.refusal == detail::ConfinedFile::Refusal::outsideFolder
                                                     ? kAttachmentLocationNotRecognized
                                                     : kAttachmentFileNotReadable));
          continue;
        }
        if (copied == 0) fs::create_directories(attachmentsFolder);
        detail::copyNewFile(original.descriptor.get(), *attachment.fileURL, attachmentsFolder / copyName);
        namesOfRow.push_back(copyName);
        files.push_back({"attachments/" + copyName, attachmentsFolder / copyName});
        ++copied;
      }
      attachmentNames[attachment.rowID] = copyName;
    }
  }
  report(WriteProgress::Stage::copying, attachmentTotal, attachmentTotal);

  const fs::path csvFile = folder / "messages.csv";
  detail::writeAtomically(csvFile, csv(messages, result, options, attachmentNames));
  files.insert(files.begin() + static_cast<std::ptrdiff_t>(pdfFileCount), {"messages.csv", csvFile});

  if (missing.size() > 1) {
    const fs::path missingFile = folder / "attachments-missing.csv";
    detail::writeAtomically(missingFile, csvText(missing));
    files.push_back({"attachments-missing.csv", missingFile});
  }
  const int unavailable = static_cast<int>(missing.size() - 1);

  report(WriteProgress::Stage::hashing, 0, files.size());
  const ReportFacts facts{.conversationTitle = options.conversationTitle(conversation),
                          .options = options,
                          .source = source,
                          .prepared = clock(),
                          .pdfParts = std::move(parts),
                          .copiedAttachments = copied,
                          .unavailableAttachments = unavailable};
  const std::string text = verificationReport(
      files, result, facts, [&](std::size_t hashed) { report(WriteProgress::Stage::hashing, hashed, files.size()); });
  const fs::path reportFile = folder / "verification.txt";
  detail::writeAtomically(reportFile, text);

  return Summary{folder, pdfs.front(), result, copied, unavailable, pdfs, Hashing::sha256Hex(reportFile)};
}

}  // namespace quorvel::ExportBundle
