// Writing an export for the model: the export folder is written on the library
// worker, and what came of it is handed back in the form the model shows it.
// A running export can be asked to stop at the writer's next check
// (LibraryService::exportBundle). Lives on the interface thread.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuorvelKit/ExportOptions.h"
#include "QuorvelKit/Model.h"
#include "model/LibraryService.h"

namespace quorvel::app {

// The last export written in this run: where it went, and the SHA-256 of its
// verification.txt, to be stated beside the export.
struct ExportRecord {
  QString folder;
  QString reportSHA256;

  bool operator==(const ExportRecord&) const = default;
};

// What came of one export.
struct ExportOutcome {
  // The export written; absent when it failed.
  std::optional<ExportRecord> record;
  // The readable reason it failed; empty when it was written.
  QString error;
  // The PDF written (the first part of a split one), to show in the file manager.
  QString pdf;
  // What to tell when attachment files could not be read and were not copied.
  std::optional<QString> warning;
};

class ExportTask {
 public:
  // Writes `messages` into a new folder named after `name` inside `into`
  // (LibraryService::exportBundle); `progress` gets where the writing stands
  // and then `done` the outcome, on the interface thread while `context`
  // lives. `context` owns this object.
  void start(LibraryService& service, const Conversation& conversation,
             std::shared_ptr<const std::vector<Message>> messages, ExportOptions options, const QString& into,
             const std::string& name, QObject* context, std::function<void(ExportBundle::WriteProgress)> progress,
             std::function<void(ExportOutcome)> done);

  // Asks the running export, if any, to stop at its next check; it comes back
  // failed. From the interface thread.
  void stop();

 private:
  // Set while an export runs.
  std::shared_ptr<std::atomic<bool>> stop_;
};

}  // namespace quorvel::app
