/*
 * Draws twelve spokes around the centre, each faded by how far it trails the leading spoke. A
 * timer advances the leading spoke one place per tick and repaints. The show and hide events start
 * and stop that timer.
 */
#include "views/shared/Spinner.h"

#include <QPainter>
#include <algorithm>

namespace quorvel::app {

namespace {

// 1000 / 12 truncates to 83 ms a step, so a full turn takes 996 ms, just under a second.
constexpr int kSpokes = 12;
// One turn a second, a spoke at a time.
constexpr int kStepMilliseconds = 1000 / kSpokes;

}  // namespace

// Small gives a 16-pixel square and any other size gives 32; the fixed size policy keeps layouts
// from stretching it.
Spinner::Spinner(Size size, QWidget* parent) : QWidget(parent), diameter_(size == Size::small ? 16 : 32) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  timer_.setInterval(kStepMilliseconds);
  connect(&timer_, &QTimer::timeout, this, [this] {
    step_ = (step_ + 1) % kSpokes;
    update();
  });
}

QSize Spinner::sizeHint() const { return {diameter_, diameter_}; }

void Spinner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  timer_.start();
}

void Spinner::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer_.stop();
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Measuring from the shorter side keeps the spokes inside a widget that a layout made larger
  // than its hint.
  const qreal side = std::min(width(), height());
  painter.translate(width() / 2.0, height() / 2.0);
  const qreal outer = side / 2.0;
  const qreal inner = outer * 0.45;
  const qreal thickness = std::max<qreal>(1.5, side / 10.0);
  QColor color = palette().color(QPalette::WindowText);
  QPen pen;
  pen.setWidthF(thickness);
  pen.setCapStyle(Qt::RoundCap);
  for (int i = 0; i < kSpokes; ++i) {
    // The leading spoke is darkest; the ones behind it fade out.
    const int age = (step_ - i + kSpokes) % kSpokes;
    // Age 0 gives alpha 1.0 and age 11 gives 0.25. For example, at step 3, spoke 3 is darkest and
    // spoke 4, eleven steps behind, is faintest.
    color.setAlphaF(1.0 - 0.75 * age / (kSpokes - 1));
    pen.setColor(color);
    painter.setPen(pen);
    painter.save();
    painter.rotate(360.0 * i / kSpokes);
    // Pulling the outer end in by half the pen width keeps the round cap inside the widget's
    // square.
    painter.drawLine(QPointF(0, -inner), QPointF(0, -(outer - thickness / 2)));
    painter.restore();
  }
}

}  // namespace quorvel::app
