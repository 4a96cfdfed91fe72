#include "views/shared/Style.h"

#include <QFontDatabase>
#include <algorithm>

namespace quorvel::app::style {

QFont captionFont(const QFont& base) {
  QFont font = base;
  if (base.pointSizeF() > 0) {
    font.setPointSizeF(base.pointSizeF() * 0.85);
  } else {
    font.setPixelSize(std::max(9, qRound(base.pixelSize() * 0.85)));
  }
  return font;
}

QFont headlineFont(const QFont& base) {
  QFont font = base;
  font.setBold(true);
  return font;
}

QFont titleFont(const QFont& base) {
  QFont font = base;
  font.setBold(true);
  if (base.pointSizeF() > 0) font.setPointSizeF(base.pointSizeF() * 1.4);
  return font;
}

QFont calloutFont(const QFont& base) {
  QFont font = base;
  if (base.pointSizeF() > 0) font.setPointSizeF(base.pointSizeF() * 0.93);
  return font;
}

QFont monospacedFont(const QFont& base) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (base.pointSizeF() > 0) font.setPointSizeF(base.pointSizeF());
  return font;
}

QColor secondaryColor(const QPalette& palette) { return palette.color(QPalette::PlaceholderText); }

QColor accentColor(const QPalette& palette) { return palette.color(QPalette::Highlight); }

QColor orangeColor() { return QColor(0xE0, 0x7A, 0x00); }

QColor redColor() { return QColor(0xD7, 0x26, 0x1E); }

QColor quaternaryFill(const QPalette& palette, qreal opacity) {
  QColor color = palette.color(QPalette::Mid);
  color.setAlphaF(0.35 * opacity);
  return color;
}

QFrame* divider(Qt::Orientation orientation, QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
  line->setFrameShadow(QFrame::Plain);
  line->setForegroundRole(QPalette::Mid);
  return line;
}

QLabel* note(const QString& objectName, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(objectName);
  label->setWordWrap(true);
  label->setFont(captionFont(label->font()));
  setTextColor(label, color);
  return label;
}

void setTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::WindowText, color);
    palette.setColor(group, QPalette::Text, color);
  }
  widget->setPalette(palette);
}

}  // namespace quorvel::app::style
