// A spinning progress indicator: a ring of fading spokes that turns while the
// widget is visible and stands still while hidden.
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
