// quorvel-cli render --folder DIR --conversation ID --out FILE.pdf [settings]
#include <fstream>

#include "JsonEncoding.h"
#include "JsonWriter.h"
#include "QuorvelKit/PDFExporter.h"
#include "TranscriptArguments.h"

namespace quorvel::cli {

void addRenderCommand(CLI::App& app, Action& action) {
  auto* command = app.add_subcommand("render", "Render one conversation's transcript PDF");
  auto arguments = std::make_shared<TranscriptArguments>();
  auto out = std::make_shared<std::string>();
  addTranscriptOptions(*command, *arguments);
  command->add_option("--out", *out, "Where to write the PDF")->required();

  command->callback([&action, arguments, out] {
    action = [arguments, out] {
      const PreparedTranscript prepared = prepareTranscript(*arguments);
      const PDFExporter exporter(prepared.conversation, prepared.messages, prepared.options,
                                SourceInfo(*prepared.library));
      const ExportResult result = exporter.render();
      if (result.pdf.empty()) throw std::runtime_error("the PDF could not be made");
      std::ofstream output(*out, std::ios::binary | std::ios::trunc);
      output.write(reinterpret_cast<const char*>(result.pdf.data()), static_cast<std::streamsize>(result.pdf.size()));
      output.close();
      if (!output) throw std::runtime_error("cannot write " + *out);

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
