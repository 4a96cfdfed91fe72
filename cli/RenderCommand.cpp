// quorvel-cli render --folder DIR --conversation ID --out FILE.pdf [--force] [--max-pdf-size MB] [settings]
#include <filesystem>

#include "JsonEncoding.h"
#include "JsonWriter.h"
#include "QuorvelKit/ExportBundle.h"
#include "QuorvelKit/FileNames.h"
#include "QuorvelKit/PDFExporter.h"
#include "QuorvelKit/PDFParts.h"
#include "TranscriptArguments.h"

namespace quorvel::cli {

namespace {

namespace fs = std::filesystem;

void writeWhole(const fs::path& target, const std::vector<std::uint8_t>& bytes, bool replace) {
  ExportBundle::writeWholeFile(target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                               replace);
}

void refuseExisting(const std::vector<fs::path>& targets) {
  for (const fs::path& target : targets) {
    std::error_code ignored;
    if (fs::exists(fs::symlink_status(target, ignored))) {
      throw UsageError(target.string() + " already exists; give --force to replace it");
    }
  }
}

}  // namespace

void addRenderCommand(CLI::App& app, Action& action) {
  auto* command = app.add_subcommand("render", "Render one conversation's transcript PDF");
  auto arguments = std::make_shared<TranscriptArguments>();
  auto out = std::make_shared<std::string>();
  auto force = std::make_shared<bool>(false);
  addTranscriptOptions(*command, *arguments);
  command->add_option("--out", *out, "Where to write the PDF")->required();
  command->add_flag("--force", *force, "Replace files that already exist");

  command->callback([&action, arguments, out, force] {
    action = [arguments, out, force] {
      // Looked at before anything is read; the write itself again refuses to
      // replace a file that appears meanwhile.
      if (auto refusal = ExportBundle::destinationRefusal(*out, absoluteFolder(arguments->folder))) {
        throw UsageError(*refusal);
      }
      PreparedTranscript prepared = prepareTranscript(*arguments);
      const fs::path target = fs::absolute(*out);
      if (!*force && !prepared.options.maxPDFBytes) refuseExisting({target});
      const PDFExporter exporter(prepared.conversation, std::move(prepared.messages), prepared.options,
                                 SourceInfo(*prepared.library));
      // A transcript that is not to be divided goes straight to its file,
      // never whole in memory.
      const ExportResult result =
          prepared.options.maxPDFBytes ? exporter.renderOrThrow() : exporter.renderWholeFile(target, *force);

      std::vector<PDFPart> parts;
      if (prepared.options.maxPDFBytes)
        parts = PDFParts::split(result, prepared.options, *prepared.options.maxPDFBytes);
      std::vector<fs::path> targets;
      if (parts.size() > 1) {
        // Parts stand beside the named file, which is not written.
        const int partCount = static_cast<int>(parts.size());
        for (int k = 1; k <= partCount; ++k) {
          targets.push_back(target.parent_path() / FileNames::pdfPartName(target.stem().string(), k, partCount));
        }
      } else {
        targets.push_back(target);
      }
      if (prepared.options.maxPDFBytes) {
        if (!*force) refuseExisting(targets);
        // One part is the whole transcript, or its rewriting when only that
        // fits within the limit.
        for (std::size_t k = 0; k < parts.size(); ++k) writeWhole(targets[k], parts[k].pdf, *force);
      }

      reportUndecodablePictures(result);
      JsonWriter document;
      document.member("pageCount", result.pageCount);
      document.member("firstBates", result.firstBates);
      document.member("lastBates", result.lastBates);
      document.member("messageCount", result.messageCount);
      document.member("embeddedImageCount", result.embeddedImageCount);
      document.member("embeddedVideoCount", result.embeddedVideoCount);
      document.openObject("pageForMessage");
      for (const auto& [id, page] : result.pageForMessage) document.nestedMember(std::to_string(id), page);
      document.close();
      document.openArray("pdfs");
      for (const fs::path& written : targets) document.element(written.string());
      document.close();
      document.finish();
      return 0;
    };
  });
}

}  // namespace quorvel::cli
