/*
 * Draws a twelve-spoke busy indicator. An 80 ms timer advances step_ and repaints, so a full turn
 * takes 960 ms. The timer runs only between a show event and a hide event.
 */
#include "views/Spinner.h"

#include <QPainter>
#include <algorithm>

namespace quorvel::app {

namespace {

constexpr int kSpokes = 12;

}  // namespace

Spinner::Spinner(Size size, QWidget* parent) : QWidget(parent), diameter_(size == Size::small ? 16 : 32) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  timer_.setInterval(80);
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
  const qreal side = std::min(width(), height());
  painter.translate(width() / 2.0, height() / 2.0);
  const qreal outer = side / 2.0;
  const qreal inner = outer * 0.5;
  QPen pen(palette().color(QPalette::WindowText));
  // The pen is at least 1.5 wide. A 32-pixel side gives 32 / 11, about 2.9.
  pen.setWidthF(std::max(1.5, side / 11.0));
  pen.setCapStyle(Qt::RoundCap);
  for (int spoke = 0; spoke < kSpokes; ++spoke) {
    // The spoke at the current step is darkest; the ones behind it fade out.
    const int age = (step_ - spoke + kSpokes) % kSpokes;
    QColor color = pen.color();
    // The current spoke, at age 0, is fully opaque; the one at age 11 has alpha 1 − 0.8 × 11/12,
    // about 0.27.
    color.setAlphaF(1.0 - 0.8 * age / kSpokes);
    pen.setColor(color);
    painter.setPen(pen);
    painter.save();
    painter.rotate(360.0 * spoke / kSpokes);
    // The outer end is pulled in by half the pen width, so the round cap stays inside the widget.
    painter.drawLine(QPointF(0, -inner), QPointF(0, -outer + pen.widthF() / 2));
    painter.restore();
  }
}

}  // namespace quorvel::app
