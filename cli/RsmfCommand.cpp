// quorvel-cli rsmf --folder DIR --conversation ID --out FILE.rsmf [--force] [settings]
#include <filesystem>

#include "JsonEncoding.h"
#include "QuorvelKit/AttachmentCopies.h"
#include "QuorvelKit/ExportBundle.h"
#include "QuorvelKit/PDFExporter.h"
#include "QuorvelKit/RSMFWriter.h"
#include "TranscriptArguments.h"

namespace quorvel::cli {

// Registers the rsmf subcommand. The parsed values live in shared_ptrs so that the closures stored
// in action still reach what the parser wrote into them after this function returns.
void addRsmfCommand(CLI::App& app, Action& action) {
  auto* command = app.add_subcommand("rsmf", "Write one conversation as RSMF 2.0 files for review platforms");
  auto arguments = std::make_shared<TranscriptArguments>();
  auto out = std::make_shared<std::string>();
  auto force = std::make_shared<bool>(false);
  addTranscriptOptions(*command, *arguments);
  command->add_option("--out", *out, "Where to write the .rsmf file; parts stand beside it")->required();
  command->add_flag("--force", *force, "Replace files that already exist");

  // The callback only stores the work in action, which main runs after parsing has finished, so
  // nothing is read or written while the arguments are being parsed.
  command->callback([&action, arguments, out, force] {
    action = [arguments, out, force] {
      namespace fs = std::filesystem;
      // The destination is checked against the messages folder before the library is opened or
      // anything is rendered, so a refused --out costs no work.
      if (auto refusal = ExportBundle::destinationRefusal(*out, absoluteFolder(arguments->folder))) {
        throw UsageError(*refusal);
      }
      const PreparedTranscript prepared = prepareTranscript(*arguments);
      // The Bates prefix is judged against the loaded messages and the options, and a refusal ends
      // as a usage error, which is exit status 2 in main.
      if (auto refusal = FileNames::batesPrefixRefusal(prepared.options, prepared.messages)) {
        throw UsageError(*refusal);
      }
      const SourceInfo source(*prepared.library);
      // The Bates numbers and copy names are those of an export with the
      // same settings, so the transcript is rendered as an export renders it.
      const PDFExporter exporter(prepared.conversation, prepared.messages, prepared.options, source);
      // The rendered result supplies the Bates range and the picture reports used below, as well
      // as the numbering that the attachment copies follow.
      const ExportResult result = exporter.renderOrThrow();
      const AttachmentCopies copies =
          planAttachmentCopies(prepared.messages, result, prepared.options, source.messagesFolder);
      std::vector<fs::path> written;
      try {
        written = RSMF::write(prepared.conversation, prepared.messages, result, prepared.options, copies, source,
                              fs::absolute(*out), {.replaceExisting = *force});
      } catch (const fs::filesystem_error& failure) {
        // Only a clash with an existing file, when --force was not given and the failure names a
        // path, becomes a usage error naming that file. Every other filesystem failure, or a clash
        // despite --force, is rethrown and ends as a runtime failure with status 1.
        if (!*force && failure.code() == std::errc::file_exists && !failure.path1().empty()) {
          throw UsageError(failure.path1().string() + " already exists; give --force to replace it");
        }
        throw;
      }

      reportUndecodablePictures(result);
      nlohmann::ordered_json files = nlohmann::ordered_json::array();
      for (const fs::path& file : written) files.push_back(file.string());
      std::size_t unavailable = 0;
      // Counts the planned copies marked unavailable. For example, three attachments with one
      // unavailable give 1.
      for (const auto& [key, copy] : copies) unavailable += copy.unavailable ? 1 : 0;
      // The JSON summary goes to stdout. eventCount is the number of messages shown after
      // filtering, not the number loaded.
      print({
          {"rsmf", files},
          {"eventCount", prepared.messages.size()},
          {"unavailableAttachments", unavailable},
          {"firstBates", result.firstBates},
          {"lastBates", result.lastBates},
      });
      return 0;
    };
  });
}

}  // namespace quorvel::cli
