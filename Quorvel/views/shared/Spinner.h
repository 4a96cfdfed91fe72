// A spinning progress indicator: twelve spokes that turn while the widget is
// visible and stop when it is hidden, so a hidden spinner costs nothing.
#pragma once

#include <QTimer>
#include <QWidget>

namespace quorvel::app {

class Spinner : public QWidget {
  Q_OBJECT

 public:
  enum class Size { small, regular };

  explicit Spinner(Size size, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // True while the spokes are turning (the widget is shown).
  bool isSpinning() const { return timer_.isActive(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int diameter_;
  int step_ = 0;
  QTimer timer_;
};

}  // namespace quorvel::app
