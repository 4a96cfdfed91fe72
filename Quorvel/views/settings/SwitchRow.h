// A form row for an on/off setting: its text on the left, wrapping when the
// column is narrow, and the check box on the right. Clicking the text toggles
// it too.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QWidget>

namespace quorvel::app {

class SwitchRow : public QWidget {
  Q_OBJECT

 public:
  // The check box is named `objectName`, so that it can be found.
  SwitchRow(const QString& text, const QString& objectName, QWidget* parent = nullptr);

  QCheckBox* checkBox() const { return checkBox_; }
  QString text() const { return label_->text(); }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QLabel* label_;
  QCheckBox* checkBox_;
};

}  // namespace quorvel::app
