// quorvel-cli render --folder DIR --conversation ID --out FILE.pdf [settings]
#include <fstream>

#include "CommandLine.h"
#include "JsonEncoding.h"
#include "QuorvelKit/ExportSettings.h"
#include "QuorvelKit/Formatting.h"
#include "QuorvelKit/MessagesLibrary.h"
#include "QuorvelKit/PDFExporter.h"

namespace quorvel::cli {

namespace {

struct RenderArguments {
  std::string folder;
  std::string conversation;
  std::string out;
  std::optional<std::string> from;
  std::optional<std::string> to;
  std::optional<std::string> caseTitle;
  std::optional<std::string> exhibit;
  std::optional<std::string> ownerName;
  std::optional<std::string> ownerID;
  std::optional<std::string> batesPrefix;
  std::optional<std::int64_t> batesStart;
  std::optional<std::string> timeZone;
  std::optional<std::string> paper;
  bool noImages = false;
};

// The settings form as these flags fill it; unset flags keep the form's initial values.
ExportSettings settingsFrom(const RenderArguments& arguments) {
  ExportSettings settings;
  if (arguments.caseTitle) settings.caseTitle = *arguments.caseTitle;
  if (arguments.exhibit) settings.exhibitLabel = *arguments.exhibit;
  if (arguments.ownerName) settings.ownerName = *arguments.ownerName;
  if (arguments.ownerID) settings.ownerIdentifier = *arguments.ownerID;
  if (arguments.batesPrefix) settings.batesPrefix = *arguments.batesPrefix;
  if (arguments.batesStart) settings.batesStart = *arguments.batesStart;
  if (arguments.timeZone) {
    if (!Formatting::isKnownTimeZone(*arguments.timeZone)) throw UsageError("unknown time zone: " + *arguments.timeZone);
    settings.timeZoneID = *arguments.timeZone;
  }
  if (arguments.paper) {
    const auto size = paperSize(*arguments.paper);
    if (!size) throw UsageError("--paper must be letter or a4");
    settings.paperSize = *size;
  }
  settings.includeImages = !arguments.noImages;
  return settings;
}

}  // namespace

void addRenderCommand(CLI::App& app, Action& action) {
  auto* command = app.add_subcommand("render", "Render one conversation's transcript PDF");
  auto arguments = std::make_shared<RenderArguments>();
  command->add_option("--folder", arguments->folder, "Messages folder (holding chat.db)")->required();
  command->add_option("--conversation", arguments->conversation, "Conversation id, as listed")->required();
  command->add_option("--out", arguments->out, "Where to write the PDF")->required();
  command->add_option("--from", arguments->from, "Earliest instant, ISO 8601 (inclusive)");
  command->add_option("--to", arguments->to, "Latest instant, ISO 8601 (inclusive)");
  command->add_option("--case-title", arguments->caseTitle, "Name of the case");
  command->add_option("--exhibit", arguments->exhibit, "Exhibit label");
  command->add_option("--owner-name", arguments->ownerName, "How the owner is named");
  command->add_option("--owner-id", arguments->ownerID, "The owner's phone number or e-mail address");
  command->add_option("--bates-prefix", arguments->batesPrefix, "Text in front of every Bates number");
  command->add_option("--bates-start", arguments->batesStart, "Bates number of the cover");
  command->add_option("--time-zone", arguments->timeZone, "IANA time zone of every date");
  command->add_option("--paper", arguments->paper, "letter or a4");
  command->add_flag("--no-images", arguments->noImages, "List pictures and videos instead of showing them");

  command->callback([&action, arguments] {
    action = [arguments] {
      ExportSettings settings = settingsFrom(*arguments);
      const auto from = arguments->from ? std::optional(parseDateTime(*arguments->from)) : std::nullopt;
      const auto to = arguments->to ? std::optional(parseDateTime(*arguments->to)) : std::nullopt;
      const MessagesLibrary library(absoluteFolder(arguments->folder));
      const auto conversation = findConversation(library.conversations(), arguments->conversation);
      const auto load = library.load(conversation, from, to);
      // As in the application: the owner's number from the database when none was typed.
      if (settings.ownerIdentifier.empty()) {
        if (auto owner = library.ownerIdentifier(conversation)) settings.ownerIdentifier = *owner;
      }
      ExportOptions exportOptions = options(settings, {}, load.skippedRows);
      exportOptions.rangeStart = from;
      exportOptions.rangeEnd = to;

      const PDFExporter exporter(conversation, load.messages, exportOptions, SourceInfo(library));
      const ExportResult result = exporter.render();
      if (result.pdf.empty()) throw std::runtime_error("the PDF could not be made");
      std::ofstream output(arguments->out, std::ios::binary | std::ios::trunc);
      output.write(reinterpret_cast<const char*>(result.pdf.data()), static_cast<std::streamsize>(result.pdf.size()));
      output.close();
      if (!output) throw std::runtime_error("cannot write " + arguments->out);

      nlohmann::ordered_json pages = nlohmann::ordered_json::object();
      for (const auto& [id, page] : result.pageForMessage) pages[std::to_string(id)] = page;
      print({
          {"pageCount", result.pageCount},
          {"firstBates", result.firstBates},
          {"lastBates", result.lastBates},
          {"messageCount", result.messageCount},
          {"embeddedImageCount", result.embeddedImageCount},
          {"embeddedVideoCount", result.embeddedVideoCount},
          {"pageForMessage", pages},
      });
      return 0;
    };
  });
}

}  // namespace quorvel::cli
