// The window's content: onboarding while there is no usable folder (or after a
// failure), the waiting screen while a folder is read, and the main view once
// the conversation list is in. Switches at once whenever the phase changes.
#pragma once

#include <QStackedWidget>

namespace quorvel::app {

class AppModel;

class RootView : public QStackedWidget {
  Q_OBJECT

 public:
  explicit RootView(AppModel& model, QWidget* parent = nullptr);

 private:
  void showPhase();

  AppModel& model_;
  QWidget* onboarding_;
  QWidget* waiting_;
  QWidget* main_;
};

}  // namespace quorvel::app
