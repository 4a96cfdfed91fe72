// A plain container drawn on the faint card fill at half strength inside a
// rounded rectangle: the cards and the path chip of the onboarding screen.
#pragma once

#include <QWidget>

namespace quorvel::app {

class RoundedPanel : public QWidget {
  Q_OBJECT

 public:
  explicit RoundedPanel(qreal cornerRadius, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal cornerRadius_;
};

}  // namespace quorvel::app
