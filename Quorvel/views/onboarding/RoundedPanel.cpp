/*
 * Paints its whole area as one rounded rectangle on the card fill at half strength, with no
 * outline, under any child widgets.
 */
#include "views/onboarding/RoundedPanel.h"

#include <QPainter>

#include "views/shared/Style.h"

namespace quorvel::app {

RoundedPanel::RoundedPanel(qreal cornerRadius, QWidget* parent) : QWidget(parent), cornerRadius_(cornerRadius) {}

void RoundedPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(style::quaternaryFill(palette(), 0.5));
  painter.drawRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
}

}  // namespace quorvel::app
