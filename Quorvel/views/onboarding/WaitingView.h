// The screen shown while a Messages folder is being read: a spinner and
// "Reading your Messages…" in the middle of the window.
#pragma once

#include <QWidget>

namespace quorvel::app {

class WaitingView : public QWidget {
  Q_OBJECT

 public:
  explicit WaitingView(QWidget* parent = nullptr);
};

}  // namespace quorvel::app
