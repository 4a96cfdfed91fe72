// A one-line label for values of any length: it never asks for more width
// than a few characters, draws what does not fit elided in the middle, and
// carries the whole value in its tool tip. text() is the whole value.
#pragma once

#include <QLabel>

namespace quorvel::app {

class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  // Shows `value` and puts it in the tool tip.
  void setValue(const QString& value);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quorvel::app
