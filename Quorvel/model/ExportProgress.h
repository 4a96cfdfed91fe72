// How far a running export has come, in the words and the fraction the window
// shows, and which of the writer's many reports are worth showing.
#pragma once

#include <QLocale>
#include <QString>

#include "QuorvelKit/ExportBundle.h"

namespace quorvel::app {

// The stage in words, its counts grouped for `locale`: "Laying out pages",
// "Drawing page 1,204 of 4,310", "Copying attachments 37 of 212", "Writing the
// spreadsheet index", "Writing the report". The page or attachment named is
// the one under way, so the count starts at 1 and stops at the whole; a stage
// with nothing to count leaves the numbers out.
QString exportStageText(const ExportBundle::WriteProgress& progress, const QLocale& locale = QLocale());

// How much of the stage is done, from 0 to 1; 0 when it has nothing to count.
double exportStageFraction(const ExportBundle::WriteProgress& progress);

// Lets through the reports of a running export that change what is shown:
// the first of each stage, and the others once the stage has moved on by a
// two-hundredth since the last one let through (so the one that completes it
// too). The writer reports every record of a spreadsheet of many thousand
// messages; the window needs a few hundred updates. One object per export,
// used from one thread at a time.
class ProgressThrottle {
 public:
  bool shouldShow(const ExportBundle::WriteProgress& progress);

 private:
  static constexpr std::size_t kSteps = 200;
  bool shownAny_ = false;
  ExportBundle::WriteProgress::Stage stage_{};
  std::size_t step_ = 0;
};

}  // namespace quorvel::app
