/*
 * Switches a stack of three pages, onboarding, waiting and main view, to match the model's phase,
 * both when built and on every phaseChanged.
 */
#include "views/window/RootView.h"

#include "model/AppModel.h"
#include "views/onboarding/OnboardingView.h"
#include "views/onboarding/WaitingView.h"
#include "views/window/MainView.h"

namespace quorvel::app {

// The pages are made without a parent; addWidget below reparents each to the stack, which then
// owns them.
RootView::RootView(AppModel& model, QWidget* parent)
    : QStackedWidget(parent),
      model_(model),
      onboarding_(new OnboardingView(model)),
      waiting_(new WaitingView),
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
    // A failed read shows the same onboarding page as having no folder.
    case Phase::Kind::error: setCurrentWidget(onboarding_); break;
    case Phase::Kind::loading: setCurrentWidget(waiting_); break;
    case Phase::Kind::ready: setCurrentWidget(main_); break;
  }
}

}  // namespace quorvel::app
