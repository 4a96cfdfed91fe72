// The screen shown while there is no usable Messages folder (first launch, or
// after a folder failed to open): what the application does, which folder to
// copy and choose, what to do about missing messages, and the one button that
// asks for the folder. The red error line shows the phase's text, and only in
// the error phase. Return presses the button.
#pragma once

#include <QScrollArea>

class QLabel;
class QPushButton;

namespace quorvel::app {

class AppModel;

class OnboardingView : public QScrollArea {
  Q_OBJECT

 public:
  explicit OnboardingView(AppModel& model, QWidget* parent = nullptr);

 private:
  QWidget* makeFolderCard();
  QWidget* makeErrorLine();
  QWidget* makeSyncCard();
  void showPhase();

  AppModel& model_;
  QWidget* errorLine_ = nullptr;
  QLabel* errorText_ = nullptr;
  QPushButton* chooseButton_ = nullptr;
};

}  // namespace quorvel::app
