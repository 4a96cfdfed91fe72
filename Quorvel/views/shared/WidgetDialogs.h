// The window's answers to the model's questions: modal dialogs made of widgets,
// each placed over the main window.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/Dialogs.h"

namespace quorvel::app {

class WidgetDialogs : public Dialogs {
 public:
  explicit WidgetDialogs(QWidget* window = nullptr) : window_(window) {}
  void setWindow(QWidget* window) { window_ = window; }

  std::optional<QString> chooseFolder(const FolderDialogRequest& request) override;
  std::optional<QString> chooseFile(const FileDialogRequest& request) override;

 private:
  QPointer<QWidget> window_;
};

}  // namespace quorvel::app
