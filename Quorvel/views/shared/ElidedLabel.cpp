#include "views/shared/ElidedLabel.h"

#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace quorvel::app {

namespace {

// The widest the label asks to be, in average character widths: beyond it the
// value is elided rather than widening the form it stands in.
constexpr int kPreferredCharacters = 16;
constexpr int kMinimumCharacters = 4;

}  // namespace

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

void ElidedLabel::setValue(const QString& value) {
  setText(value);
  setToolTip(value);
}

QSize ElidedLabel::sizeHint() const {
  const QSize whole = QLabel::sizeHint();
  return {std::min(whole.width(), fontMetrics().averageCharWidth() * kPreferredCharacters), whole.height()};
}

QSize ElidedLabel::minimumSizeHint() const {
  const QSize whole = QLabel::minimumSizeHint();
  return {std::min(whole.width(), fontMetrics().averageCharWidth() * kMinimumCharacters), whole.height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
  style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(), isEnabled(),
                        shown, foregroundRole());
}

}  // namespace quorvel::app
