// The window's content while the conversation list is ready: a splitter with
// the searchable conversation list on the left and, on the right, either the
// empty state or the export settings beside the live preview. It also shows
// the outcome of an export that needs telling in an alert.
#pragma once

#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>
#include <QWidget>

#include "model/AppModel.h"
#include "views/conversations/ConversationList.h"
#include "views/preview/PreviewPane.h"
#include "views/settings/ExportSettingsView.h"

namespace quorvel::app {

class MainView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int sidebarMinimumWidth = 240;
  static constexpr int sidebarIdealWidth = 280;
  static constexpr int sidebarMaximumWidth = 360;
  static constexpr int previewMinimumWidth = 320;

  explicit MainView(AppModel& model, QWidget* parent = nullptr);

  QSplitter* splitter() const { return splitter_; }
  QWidget* sidebar() const { return sidebar_; }
  ConversationList* conversationList() const { return list_; }
  ExportSettingsView* settingsView() const { return settings_; }
  PreviewPane* previewPane() const { return preview_; }
  // The export alert while it is shown, else null.
  QMessageBox* exportAlert() const { return alert_; }

 private:
  QWidget* makeSidebar();
  QWidget* makeEmptyState();
  void showDetail();
  void showExportAlert();

  AppModel& model_;
  QSplitter* splitter_;
  QWidget* sidebar_ = nullptr;
  QLineEdit* search_ = nullptr;
  ConversationList* list_ = nullptr;
  QStackedWidget* detail_;
  QWidget* emptyState_ = nullptr;
  QWidget* editor_ = nullptr;
  ExportSettingsView* settings_ = nullptr;
  PreviewPane* preview_ = nullptr;
  QPointer<QMessageBox> alert_;
};

}  // namespace quorvel::app
