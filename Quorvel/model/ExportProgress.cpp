/*
 * Turns the writer's progress reports into the window's stage text and bar fraction, and thins out
 * those reports. Each stage is counted on its own through `done` and `total`, with no overall
 * percentage. ProgressThrottle keeps the last shown stage and step, so one object must see the
 * reports of one export in order.
 */
#include "model/ExportProgress.h"

#include <algorithm>

namespace quorvel::app {

namespace {

using Stage = ExportBundle::WriteProgress::Stage;

// The item under way, counted from 1: `done` items are finished.
QString itemOfWhole(const ExportBundle::WriteProgress& progress, const QLocale& locale) {
  // done + 1 names the item under way, capped at total: done 4,310 of total 4,310 shows "4,310 of
  // 4,310", not 4,311.
  const std::size_t current = std::min(progress.done + 1, progress.total);
  return locale.toString(static_cast<qulonglong>(current)) + QStringLiteral(" of ") +
         locale.toString(static_cast<qulonglong>(progress.total));
}

}  // namespace

QString exportStageText(const ExportBundle::WriteProgress& progress, const QLocale& locale) {
  switch (progress.stage) {
    case Stage::layingOut: return QStringLiteral("Laying out pages");
    case Stage::drawing:
      return progress.total == 0 ? QStringLiteral("Drawing pages")
                                 : QStringLiteral("Drawing page ") + itemOfWhole(progress, locale);
    case Stage::copying:
      return progress.total == 0 ? QStringLiteral("Copying attachments")
                                 : QStringLiteral("Copying attachments ") + itemOfWhole(progress, locale);
    case Stage::indexing: return QStringLiteral("Writing the spreadsheet index");
    case Stage::packaging: return QStringLiteral("Writing the RSMF file");
    case Stage::hashing: return QStringLiteral("Writing the report");
  }
  return {};
}

double exportStageFraction(const ExportBundle::WriteProgress& progress) {
  if (progress.total == 0) return 0.0;
  return std::clamp(static_cast<double>(progress.done) / static_cast<double>(progress.total), 0.0, 1.0);
}

bool ProgressThrottle::shouldShow(const ExportBundle::WriteProgress& progress) {
  // Buckets the stage into kSteps parts: done 431 of total 4,310 gives 431 * 200 / 4,310 = 20.
  // Capping done keeps the step at most 200, and a total of 0 stays at step 0, so such a stage is
  // shown once.
  const std::size_t step = progress.total == 0 ? 0 : std::min(progress.done, progress.total) * kSteps / progress.total;
  if (shownAny_ && progress.stage == stage_ && step == step_) return false;
  shownAny_ = true;
  stage_ = progress.stage;
  step_ = step;
  return true;
}

}  // namespace quorvel::app
