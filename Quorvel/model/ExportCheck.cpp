/*
 * Runs ExportBundle::verify on the folder away from the interface thread and catches every
 * exception, so `done` always receives an ExportCheck holding either findings or an error text.
 */
#include "model/ExportCheck.h"

#include <filesystem>

#include "model/RunInBackground.h"

namespace quorvel::app {

void checkExport(const QString& folder, QObject* context, std::function<void(ExportCheck)> done) {
  runInBackground<ExportCheck>(
      context,
      [folder] {
        ExportCheck check;
        check.folder = folder;
        try {
          check.verification = ExportBundle::verify(std::filesystem::path(folder.toStdString()));
        } catch (const std::exception& error) {
          check.error = QString::fromStdString(error.what());
        } catch (...) {
          // Anything not derived from std::exception has no what() text, so a fixed message is
          // used.
          check.error = QStringLiteral("The export could not be checked.");
        }
        return check;
      },
      std::move(done));
}

}  // namespace quorvel::app
