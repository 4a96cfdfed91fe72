// quorvel-cli export --folder DIR --conversation ID --into DEST [--name NAME] [settings]
#include <unistd.h>

#include <cstdio>

#include "JsonEncoding.h"
#include "QuorvelKit/Clock.h"
#include "QuorvelKit/ExportBundle.h"
#include "QuorvelKit/ExportSettings.h"
#include "TranscriptArguments.h"

namespace quorvel::cli {

namespace {

// Labels for the progress line; a Stage outside these cases gets the empty string.
const char* stageName(ExportBundle::WriteProgress::Stage stage) {
  switch (stage) {
    case ExportBundle::WriteProgress::Stage::layingOut: return "Laying out pages";
    case ExportBundle::WriteProgress::Stage::drawing: return "Drawing pages";
    case ExportBundle::WriteProgress::Stage::copying: return "Copying attachments";
    case ExportBundle::WriteProgress::Stage::indexing: return "Writing messages.csv";
    case ExportBundle::WriteProgress::Stage::packaging: return "Writing RSMF";
    case ExportBundle::WriteProgress::Stage::hashing: return "Hashing files";
  }
  return "";
}

// A one-line progress bar on a terminal: stage, bar and counts. The line is
// drawn again only when the stage or a thousandth of it changes, since the
// writer reports every record of the spreadsheet.
class TerminalProgress {
 public:
  void operator()(const ExportBundle::WriteProgress& progress) {
    // A stage with a total of 0 counts as complete. With 1500 of 3000 done, fraction is 0.5,
    // thousandths is 500, and 15 of the 30 cells are filled.
    const double fraction = progress.total == 0 ? 1.0 : static_cast<double>(progress.done) / progress.total;
    const auto thousandths = static_cast<int>(fraction * 1000);
    // shown_ starts false and lastThousandths_ starts at -1, so the first report is always drawn.
    if (shown_ && progress.stage == lastStage_ && thousandths == lastThousandths_) return;
    lastStage_ = progress.stage;
    lastThousandths_ = thousandths;
    constexpr int kWidth = 30;
    const int filled = static_cast<int>(fraction * kWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '-');
    // "\r\033[K" returns to the start of the line and erases it, so each redraw replaces the last
    // one. The stage name is padded to 20 columns so the bar stays in place.
    std::fprintf(stderr, "\r\033[K%-20s [%s] %zu/%zu", stageName(progress.stage), bar.c_str(), progress.done,
                 progress.total);
    // Flushed so that the line, which has no line feed, appears at once.
    std::fflush(stderr);
    shown_ = true;
  }
  // Takes the bar off its line.
  void clear() {
    if (shown_) std::fputs("\r\033[K", stderr);
    shown_ = false;
  }
  // Clearing in the destructor takes the bar off even when the write throws.
  ~TerminalProgress() { clear(); }

 private:
  bool shown_ = false;
  ExportBundle::WriteProgress::Stage lastStage_{};
  int lastThousandths_ = -1;
};

}  // namespace

void addExportCommand(CLI::App& app, Action& action) {
  auto* command = app.add_subcommand("export", "Write the export folder of one conversation");
  auto arguments = std::make_shared<TranscriptArguments>();
  auto into = std::make_shared<std::string>();
  auto name = std::make_shared<std::optional<std::string>>();
  auto rsmf = std::make_shared<bool>(false);
  addTranscriptOptions(*command, *arguments);
  command->add_option("--into", *into, "Destination folder; the export folder is made inside it")->required();
  command->add_option("--name", *name, "Name of the export folder (default: title, \" — texts \", UTC date)");
  command->add_flag("--rsmf", *rsmf, "Also write the conversation as RSMF files for review platforms");

  command->callback([&action, arguments, into, name, rsmf] {
    action = [arguments, into, name, rsmf] {
      // The writer refuses this too, but only after the whole conversation is loaded.
      if (auto refusal = ExportBundle::destinationRefusal(absoluteFolder(*into), absoluteFolder(arguments->folder))) {
        throw UsageError(*refusal);
      }
      PreparedTranscript prepared = prepareTranscript(*arguments);
      // Set after preparing, so --rsmf applies on top of the transcript settings.
      prepared.options.writeRSMF = *rsmf;
      const std::string folderName =
          name->value_or(exportName(title(prepared.conversation, prepared.options), currentInstant()));

      // Declared before the handler that refers to it, so it outlives the write call.
      TerminalProgress terminal;
      ExportBundle::ProgressHandler progress;
      // Progress is drawn only when standard error is a terminal; otherwise the handler is left
      // empty.
      if (::isatty(STDERR_FILENO)) progress = [&terminal](const auto& p) { terminal(p); };
      const auto summary =
          ExportBundle::write(prepared.conversation, std::move(prepared.messages), prepared.options,
                              SourceInfo(*prepared.library), absoluteFolder(*into), folderName, progress);
      // Cleared before anything else goes to standard error, so the picture warnings start on a
      // clean line.
      terminal.clear();
      reportUndecodablePictures(summary.result);
      nlohmann::ordered_json pdfs = nlohmann::ordered_json::array();
      for (const auto& pdf : summary.pdfURLs) pdfs.push_back(pdf.string());
      nlohmann::ordered_json document{
          {"folder", summary.folder.string()},
          {"pdf", summary.pdfURL.string()},
          {"pdfs", pdfs},
          {"copiedAttachments", summary.copiedAttachments},
          {"unavailableAttachments", summary.unavailableAttachments},
          {"pageCount", summary.result.pageCount},
          {"firstBates", summary.result.firstBates},
          {"lastBates", summary.result.lastBates},
          {"reportSHA256", summary.reportSHA256},
      };
      // The rsmf member appears only with --rsmf, so the document's shape depends on that flag.
      if (*rsmf) {
        nlohmann::ordered_json rsmfFiles = nlohmann::ordered_json::array();
        for (const auto& file : summary.rsmfURLs) rsmfFiles.push_back(file.string());
        document["rsmf"] = rsmfFiles;
      }
      print(document);
      return 0;
    };
  });
}

}  // namespace quorvel::cli
