// Under the settings form, always in reach: the full-width export button
// ("Export N Messages…", with a small spinner while an export is written) and
// a line that says what an export holds.
#pragma once

#include <QLabel>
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

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  void applyButtonLook();

  AppModel& model_;
  QPushButton* button_;
  Spinner* spinner_;
  QLabel* buttonLabel_;
};

}  // namespace quorvel::app
