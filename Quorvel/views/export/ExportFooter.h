// Under the settings form, always in reach: the full-width export button
// ("Export N Messages…", with a small spinner while an export is written),
// under it while an export is written the stage it is at with a bar of how
// much of that stage is done, and a line that says what an export holds.
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include "model/AppModel.h"
#include "views/shared/Spinner.h"

namespace quorvel::app {

class ExportFooter : public QWidget {
  Q_OBJECT

 public:
  explicit ExportFooter(AppModel& model, QWidget* parent = nullptr);

  QPushButton* button() const { return button_; }
  // The text shown on the button.
  QString buttonText() const { return buttonLabel_->text(); }
  // The stage of the export being written, and the bar of how much of it is
  // done (0 to 1000); hidden while no export is written.
  QLabel* stageLabel() const { return stage_; }
  QProgressBar* stageBar() const { return bar_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  void showProgress();
  void applyButtonLook();

  AppModel& model_;
  QPushButton* button_;
  Spinner* spinner_;
  QLabel* buttonLabel_;
  QWidget* progress_;
  QLabel* stage_;
  QProgressBar* bar_;
};

}  // namespace quorvel::app
