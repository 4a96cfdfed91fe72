/*
 * Starts an export through LibraryService::exportBundle with a fresh stop flag shared with the
 * writer. It turns the writer's Summary into an ExportOutcome: the folder and report digest as the
 * record, the PDF path, and a warning when attachments were skipped.
 */
#include "model/ExportTask.h"

#include "platform/Wording.h"

namespace quorvel::app {

namespace {

ExportOutcome outcomeOf(const Outcome<ExportBundle::Summary>& written) {
  ExportOutcome outcome;
  if (!written.ok()) {
    outcome.error = written.error;
    return outcome;
  }
  const ExportBundle::Summary& summary = *written.value;
  outcome.record =
      ExportRecord{QString::fromStdString(summary.folder.string()), QString::fromStdString(summary.reportSHA256)};
  outcome.pdf = QString::fromStdString(summary.pdfURL.string());
  // Skipped attachments do not fail the export; the record is still set and only a warning is
  // added.
  if (summary.unavailableAttachments > 0) {
    outcome.warning = QStringLiteral("The PDF was created, but ") + QString::number(summary.unavailableAttachments) +
                      QStringLiteral(
                          " original attachment file(s) could not be read and were not copied. "
                          "See attachments-missing.csv in the export folder. ") +
                      QString::fromUtf8(wording::kExportWarningAdvice);
  }
  return outcome;
}

}  // namespace

void ExportTask::start(LibraryService& service, const Conversation& conversation,
                       std::shared_ptr<const std::vector<Message>> messages, ExportOptions options, const QString& into,
                       const std::string& name, QObject* context,
                       std::function<void(ExportBundle::WriteProgress)> progress,
                       std::function<void(ExportOutcome)> done) {
  // A new flag for each start, so stop() reaches only the export under way; the worker holds its
  // own reference to it.
  stop_ = std::make_shared<std::atomic<bool>>(false);
  service.exportBundle(conversation, std::move(messages), std::move(options), into, name, stop_, context,
                       std::move(progress), [this, done = std::move(done)](Outcome<ExportBundle::Summary> written) {
                         // Dropping the flag before `done` makes a later stop() do nothing, while
                         // the worker's copy is left untouched.
                         stop_.reset();
                         done(outcomeOf(written));
                       });
}

void ExportTask::stop() {
  if (stop_) stop_->store(true);
}

}  // namespace quorvel::app
