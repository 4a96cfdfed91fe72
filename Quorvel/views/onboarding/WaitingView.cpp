/*
 * Builds the waiting screen once in its constructor and keeps no state afterwards; nothing updates
 * it later.
 */
#include "views/onboarding/WaitingView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "views/shared/Spinner.h"

namespace quorvel::app {

WaitingView::WaitingView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("waiting"));
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(12);
  // The equal stretches above and below keep the spinner and label vertically centred at any
  // window height.
  layout->addStretch(1);
  layout->addWidget(new Spinner(Spinner::Size::regular, this), 0, Qt::AlignHCenter);
  auto* label = new QLabel(QStringLiteral("Reading your Messages\u2026"), this);
  label->setObjectName(QStringLiteral("waitingLabel"));
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  layout->addStretch(1);
}

}  // namespace quorvel::app
