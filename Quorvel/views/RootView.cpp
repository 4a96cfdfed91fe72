/*
 * Shows one of three stacked pages according to the model's phase. Onboarding covers both
 * needsFolder and error, a waiting page covers loading, and the main view covers ready. showPhase
 * runs once in the constructor and again on every phaseChanged.
 */
#include "views/RootView.h"

#include "model/AppModel.h"
#include "views/MainView.h"
#include "views/OnboardingView.h"
#include "views/WaitingView.h"

namespace quorvel::app {

RootView::RootView(AppModel& model, QWidget* parent)
    : QStackedWidget(parent), model_(model), onboarding_(new OnboardingView(model)), waiting_(new WaitingView),
      main_(new MainView(model)) {
  setObjectName(QStringLiteral("root"));
  addWidget(onboarding_);
  addWidget(waiting_);
  addWidget(main_);
  connect(&model_, &AppModel::phaseChanged, this, &RootView::showPhase);
  showPhase();
}

void RootView::showPhase() {
  switch (model_.phase().kind) {
    case Phase::Kind::needsFolder:
    case Phase::Kind::error:
      setCurrentWidget(onboarding_);
      break;
    case Phase::Kind::loading:
      setCurrentWidget(waiting_);
      break;
    case Phase::Kind::ready:
      setCurrentWidget(main_);
      break;
  }
}

}  // namespace quorvel::app
