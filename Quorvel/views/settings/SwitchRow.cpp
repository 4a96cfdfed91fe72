/*
 * Lays out a word-wrapping label beside a check box, and a left button released over the label
 * clicks the box.
 */
#include "views/settings/SwitchRow.h"

#include <QHBoxLayout>
#include <QMouseEvent>

namespace quorvel::app {

SwitchRow::SwitchRow(const QString& text, const QString& objectName, QWidget* parent)
    : QWidget(parent), label_(new QLabel(text, this)), checkBox_(new QCheckBox(this)) {
  label_->setWordWrap(true);
  label_->setBuddy(checkBox_);
  checkBox_->setObjectName(objectName);
  checkBox_->setAccessibleName(text);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(label_, 1);
  layout->addWidget(checkBox_, 0, Qt::AlignRight | Qt::AlignVCenter);
}

void SwitchRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && label_->geometry().contains(event->position().toPoint())) {
    // click() toggles the box and emits its signals as a direct click would, so a setting bound to
    // the box changes too.
    checkBox_->click();
  }
  QWidget::mouseReleaseEvent(event);
}

}  // namespace quorvel::app
