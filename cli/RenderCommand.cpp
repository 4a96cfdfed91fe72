// quorvel-cli render --folder DIR --conversation ID --out FILE.pdf [--force] [settings]
#include <filesystem>

#include "JsonEncoding.h"
#include "JsonWriter.h"
#include "QuorvelKit/ExportBundle.h"
#include "QuorvelKit/PDFExporter.h"
#include "TranscriptArguments.h"

namespace quorvel::cli {

void addRenderCommand(CLI::App& app, Action& action) {
  auto* command = app.add_subcommand("render", "Render one conversation's transcript PDF");
  auto arguments = std::make_shared<TranscriptArguments>();
  auto out = std::make_shared<std::string>();
  auto force = std::make_shared<bool>(false);
  addTranscriptOptions(*command, *arguments);
  command->add_option("--out", *out, "Where to write the PDF")->required();
  command->add_flag("--force", *force, "Replace an existing file at --out");

  command->callback([&action, arguments, out, force] {
    action = [arguments, out, force] {
      // Both looked at before anything is read; the write itself again
      // refuses to replace a file that appears meanwhile.
      if (auto refusal = ExportBundle::destinationRefusal(*out, absoluteFolder(arguments->folder))) {
        throw UsageError(*refusal);
      }
      std::error_code error;
      if (!*force && std::filesystem::exists(std::filesystem::symlink_status(*out, error))) {
        throw UsageError(*out + " already exists; give --force to replace it");
      }
      const PreparedTranscript prepared = prepareTranscript(*arguments);
      const PDFExporter exporter(prepared.conversation, prepared.messages, prepared.options,
                                SourceInfo(*prepared.library));
      const ExportResult result = exporter.render();
      if (result.pdf.empty()) throw std::runtime_error("the PDF could not be made");
      ExportBundle::writeWholeFile(
          *out, std::string_view(reinterpret_cast<const char*>(result.pdf.data()), result.pdf.size()), *force);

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
      document.finish();
      return 0;
    };
  });
}

}  // namespace quorvel::cli
