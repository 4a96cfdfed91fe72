// The application shell: the one application model, kept for the life of the
// window, and the main window around it, with the File and Help menus, the
// toolbar shown with the main view, the status bar stating the last export's
// report digest (and that the settings file was left alone, when it was), the
// window showing what checking an export found, the alert naming why a
// contacts file could not be read, the progress of an export on the window's
// task-bar entry, and the question asked before quitting in the middle of an
// export. The model starts
// when the window's content is first shown: with the folder named on the
// command line when there is one (for this run only), else with the saved
// folder.
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <memory>
#include <optional>

#include "platform/DesktopFileManager.h"
#include "platform/LauncherEntry.h"
#include "views/shared/WidgetDialogs.h"

class QAction;
class QLabel;
class QToolBar;

namespace quorvel::app {

class AppModel;

class QuorvelApp : public QMainWindow {
  Q_OBJECT

 public:
  struct Options {
    // The questions and the file manager; the window's own when absent.
    Dialogs* dialogs = nullptr;
    FileManager* fileManager = nullptr;
    // A Messages folder to open for this run instead of the saved one.
    std::optional<QString> messagesFolder;
    int previewDelayMilliseconds = 350;
  };

  static constexpr const char* kQuitWhileExportingText =
      "An export is still being written. Quit anyway? The export folder will be incomplete.";

  explicit QuorvelApp(Options options, QWidget* parent = nullptr);
  ~QuorvelApp() override;

  AppModel& model() { return *model_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildMenus();
  void buildToolBar();
  void buildStatusBar();
  void showPhase();
  // The status bar states the last export's report digest, and stays shown
  // while it says that the settings file was left alone.
  void showLastExport();
  // Opens a window with what the latest check of an export found.
  void showExportCheck();
  void showContactsState();
  // The alert saying why the contacts file chosen could not be read.
  void showContactsError();
  // Asks whether to quit while an export is being written; true for "Quit".
  bool confirmQuitWhileExporting();

  std::optional<QString> messagesFolder_;
  WidgetDialogs ownDialogs_;
  DesktopFileManager ownFileManager_;
  std::unique_ptr<AppModel> model_;
  // Shows the export's progress on the window's task-bar entry.
  LauncherEntry launcher_;
  bool started_ = false;

  QAction* chooseFolderAction_ = nullptr;
  QAction* reloadAction_ = nullptr;
  QAction* forgetContactsAction_ = nullptr;
  QAction* verifyAction_ = nullptr;
  QLabel* lastExportLabel_ = nullptr;
  // Says that the settings file was left alone; absent when it is used.
  QLabel* settingsNoticeLabel_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QPointer<QMessageBox> contactsAlert_;
};

}  // namespace quorvel::app
