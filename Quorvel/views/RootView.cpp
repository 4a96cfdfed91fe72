#include "views/RootView.h"

#include "model/AppModel.h"
#include "views/OnboardingView.h"
#include "views/WaitingView.h"

// The main view is built beside the shell; until it is in the tree, an empty
// page stands in its place so that the shell builds and runs on its own.
#if __has_include("views/MainView.h")
#include "views/MainView.h"
#define QUORVEL_HAS_MAIN_VIEW 1
#endif

namespace quorvel::app {

namespace {

QWidget* makeMainView(AppModel& model) {
#ifdef QUORVEL_HAS_MAIN_VIEW
  return new MainView(model);
#else
  (void)model;
  auto* placeholder = new QWidget;
  placeholder->setObjectName(QStringLiteral("mainView"));
  return placeholder;
#endif
}

}  // namespace

RootView::RootView(AppModel& model, QWidget* parent)
    : QStackedWidget(parent), model_(model), onboarding_(new OnboardingView(model)), waiting_(new WaitingView),
      main_(makeMainView(model)) {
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
