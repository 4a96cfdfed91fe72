/*
 * Builds the main window around one AppModel: the constructor makes the model from the given or
 * the window's own dialogs and file manager, sets a RootView over it as the central widget, then
 * builds the menus, toolbar and status bar and sizes the window to its screen. From then on the
 * model's signals drive the window: each show* slot reads the model again and updates actions,
 * labels, alerts or the task-bar progress. The model is started from the first showEvent only, and
 * closeEvent asks before a running export is abandoned.
 */
#include "views/window/QuorvelApp.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include "QuorvelKit/ProcessCleanup.h"
#include "model/AppModel.h"
#include "model/ExportProgress.h"
#include "platform/ContactsService.h"
#include "platform/Settings.h"
#include "views/shared/Alert.h"
#include "views/shared/Symbols.h"
#include "views/verify/ExportCheckWindow.h"
#include "views/window/HelpPage.h"
#include "views/window/RootView.h"
#include "views/window/WindowFit.h"

// The bundled drawings live in this static library; naming their initialiser
// here keeps the linker from dropping them.
static void initialiseBundledResources() { Q_INIT_RESOURCE(symbols); }

namespace quorvel::app {

QuorvelApp::QuorvelApp(Options options, QWidget* parent)
    : QMainWindow(parent),
      messagesFolder_(std::move(options.messagesFolder)),
      ownDialogs_(this),
      launcher_(QGuiApplication::desktopFileName()) {
  // Called first in the constructor, before anything below can look up a bundled drawing.
  initialiseBundledResources();
  setObjectName(QStringLiteral("mainWindow"));
  Platform platform;
  // A null service in the options falls back to the window's own; ownDialogs_ and ownFileManager_
  // are declared before model_, so they are destroyed after it.
  platform.dialogs = options.dialogs ? options.dialogs : &ownDialogs_;
  platform.fileManager = options.fileManager ? options.fileManager : &ownFileManager_;
  platform.previewDelayMilliseconds = options.previewDelayMilliseconds;
  model_ = std::make_unique<AppModel>(platform);

  // The root view and every view under it take the model by reference, so the model must exist
  // before them.
  auto* root = new RootView(*model_, this);
  setCentralWidget(root);
  // Order matters: the toolbar reuses reloadAction_ made by buildMenus, buildStatusBar reads the
  // model through showLastExport, and the fit below measures the menu bar and toolbar, so it
  // follows both.
  buildMenus();
  buildToolBar();
  buildStatusBar();
  // On a small screen the content gives up some of its minimum height rather
  // than pushing the export footer off the screen: the settings form scrolls.
  const WindowFit fit = fitWindow(screen()->availableGeometry().size(), style()->pixelMetric(QStyle::PM_TitleBarHeight),
                                  menuBar()->sizeHint().height() + toolBar_->sizeHint().height());
  // The minimum is set on the content, so the menu bar and toolbar add to it; the initial size is
  // for the whole window.
  root->setMinimumSize(fit.minimumContent);
  resize(fit.initial);

  // The slots are connected only once every action and label they touch exists; the two calls at
  // the end bring the window in line with the model's state now.
  connect(model_.get(), &AppModel::phaseChanged, this, &QuorvelApp::showPhase);
  connect(model_.get(), &AppModel::contactsAuthorizationChanged, this, &QuorvelApp::showContactsState);
  connect(model_.get(), &AppModel::contactsErrorChanged, this, &QuorvelApp::showContactsError);
  connect(model_.get(), &AppModel::lastExportChanged, this, &QuorvelApp::showLastExport);
  connect(model_.get(), &AppModel::exportCheckChanged, this, &QuorvelApp::showExportCheck);
  connect(model_.get(), &AppModel::exportProgressChanged, this, [this] {
    const auto& progress = model_->exportProgress();
    // With an export under way the launcher gets its stage fraction; with no progress it gets
    // nullopt.
    launcher_.showProgress(progress ? std::optional(exportStageFraction(*progress)) : std::nullopt);
  });
  connect(model_.get(), &AppModel::isVerifyingChanged, this,
          [this] { verifyAction_->setEnabled(!model_->isVerifying()); });
  showPhase();
  showContactsState();
}

// Members are destroyed before the QWidget base deletes its children, so without this the root
// view would outlive model_ and hold a reference to a destroyed model.
QuorvelApp::~QuorvelApp() {
  // The views hold the model by reference: they go first.
  delete takeCentralWidget();
}

void QuorvelApp::buildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("fileMenu"));

  chooseFolderAction_ = file->addAction(QStringLiteral("Choose Messages Folder\u2026"));
  chooseFolderAction_->setObjectName(QStringLiteral("chooseFolderAction"));
  chooseFolderAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  // With the model as the connection's context, the lambda is no longer called once the model has
  // been destroyed.
  connect(chooseFolderAction_, &QAction::triggered, model_.get(), [this] { model_->chooseFolder(); });

  reloadAction_ = file->addAction(symbol(u"arrow.clockwise"), QStringLiteral("Reload Messages"));
  reloadAction_->setObjectName(QStringLiteral("reloadAction"));
  reloadAction_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_F5)});
  reloadAction_->setToolTip(QStringLiteral("Read the Messages database again to include new messages"));
  connect(reloadAction_, &QAction::triggered, model_.get(), [this] { model_->reload(); });

  // Needs no Messages folder: anyone who received an export can check it.
  verifyAction_ = file->addAction(QStringLiteral("Verify an Export\u2026"));
  verifyAction_->setObjectName(QStringLiteral("verifyExportAction"));
  verifyAction_->setToolTip(QStringLiteral("Check an export folder against its verification.txt"));
  connect(verifyAction_, &QAction::triggered, model_.get(), [this] { model_->verifyExport(); });

  file->addSeparator();
  QAction* chooseContacts = file->addAction(QStringLiteral("Choose Contacts\u2026"));
  chooseContacts->setObjectName(QStringLiteral("chooseContactsAction"));
  connect(chooseContacts, &QAction::triggered, model_.get(), [this] { model_->chooseContacts(); });
  // Kept as a member because showContactsState enables and disables it.
  forgetContactsAction_ = file->addAction(QStringLiteral("Forget Contacts"));
  forgetContactsAction_->setObjectName(QStringLiteral("forgetContactsAction"));
  connect(forgetContactsAction_, &QAction::triggered, model_.get(), [this] { model_->forgetContacts(); });
  // A contacts file can vanish while the application runs.
  connect(file, &QMenu::aboutToShow, this, &QuorvelApp::showContactsState);

  file->addSeparator();
  QAction* quit = file->addAction(QStringLiteral("Quit"));
  quit->setObjectName(QStringLiteral("quitAction"));
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  // QuitRole lets Qt move this action into the application menu on macOS.
  quit->setMenuRole(QAction::QuitRole);
  // Through the window's close, so that an export in progress is asked about.
  connect(quit, &QAction::triggered, this, &QWidget::close);

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("helpMenu"));
  QAction* guide = help->addAction(QStringLiteral("Quorvel Help"));
  guide->setObjectName(QStringLiteral("helpAction"));
  // Opens the help page with the system's handler for its URL.
  connect(guide, &QAction::triggered, this, [] { QDesktopServices::openUrl(helpPageURL()); });
}

void QuorvelApp::buildToolBar() {
  toolBar_ = addToolBar(QStringLiteral("Toolbar"));
  toolBar_->setObjectName(QStringLiteral("mainToolBar"));
  toolBar_->setMovable(false);
  toolBar_->setFloatable(false);
  // Not movable, not floatable and with no context menu, so the user cannot move, detach or hide
  // it; only showPhase decides whether it is shown.
  toolBar_->setContextMenuPolicy(Qt::PreventContextMenu);
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toolBar_->addAction(reloadAction_);
}

void QuorvelApp::buildStatusBar() {
  // A permanent label rather than a status message, so that menu hints passing
  // over the bar do not wipe the digest away.
  lastExportLabel_ = new QLabel;
  lastExportLabel_->setObjectName(QStringLiteral("lastExportLabel"));
  lastExportLabel_->setTextFormat(Qt::PlainText);
  statusBar()->setObjectName(QStringLiteral("mainStatusBar"));
  // Stretch 1 gives the label the bar's free width.
  statusBar()->addWidget(lastExportLabel_, 1);
  // Looked at once: the settings the application started with stay its
  // settings for this run.
  if (const std::optional<QString> problem = settingsFileProblem()) {
    settingsNoticeLabel_ = new QLabel(*problem);
    settingsNoticeLabel_->setObjectName(QStringLiteral("settingsNoticeLabel"));
    settingsNoticeLabel_->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(settingsNoticeLabel_, 1);
  }
  // Sets the label's and the bar's first visibility before any export has been made.
  showLastExport();
}

void QuorvelApp::showLastExport() {
  const std::optional<ExportRecord>& last = model_->lastExport();
  // With no last export the text and tooltip are emptied and the label hidden.
  lastExportLabel_->setText(last ? QStringLiteral("Export saved. Report SHA-256: ") + last->reportSHA256 : QString());
  lastExportLabel_->setToolTip(last ? QDir::toNativeSeparators(last->folder) : QString());
  lastExportLabel_->setVisible(last.has_value());
  // The notice pointer converts to bool: the bar stays shown while the settings notice exists,
  // even with no export, and hides only when there is neither.
  statusBar()->setVisible(last.has_value() || settingsNoticeLabel_);
}

void QuorvelApp::showExportCheck() {
  const std::optional<ExportCheck>& check = model_->exportCheck();
  // An absent check opens nothing.
  if (!check) return;
  auto* window = new ExportCheckWindow(*check, this);
  // Each check gets a window of its own, a child of the main window, deleted once it is closed.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->open();
}

void QuorvelApp::showPhase() {
  // Only the ready phase enables Reload and shows the toolbar; every other phase hides it.
  const bool ready = model_->phase().kind == Phase::Kind::ready;
  reloadAction_->setEnabled(ready);
  toolBar_->setVisible(ready);
}

void QuorvelApp::showContactsState() {
  // Forget is enabled for every authorization status but notDetermined.
  forgetContactsAction_->setEnabled(ContactsService::authorizationStatus() !=
                                    ContactsService::Authorization::notDetermined);
}

void QuorvelApp::showContactsError() {
  // An error becomes a warning alert and no error passes nullopt; the callback given to showAlert
  // sets the model's error back to none.
  const std::optional<QString>& error = model_->contactsError();
  showAlert(contactsAlert_, this, QStringLiteral("contactsAlert"),
            error
                ? std::optional<AlertText>(AlertText{QMessageBox::Warning, QStringLiteral("Contacts Not Read"), *error})
                : std::nullopt,
            [this] { model_->setContactsError(std::nullopt); });
}

void QuorvelApp::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // showEvent comes again on each later show, such as after the window is restored; started_ keeps
  // the model from starting twice.
  if (started_) return;
  started_ = true;
  // Once the window is on screen, so that the waiting screen can show.
  QTimer::singleShot(0, model_.get(), [this] {
    if (messagesFolder_) {
      model_->startWithFolder(*messagesFolder_);
    } else {
      model_->start();
    }
  });
}

void QuorvelApp::closeEvent(QCloseEvent* event) {
  // With no export running the window closes without a question.
  if (model_->isExporting()) {
    if (!confirmQuitWhileExporting()) {
      // Ignoring the event keeps the window open and the export going.
      event->ignore();
      return;
    }
    // The writer stops at its next check; the file it is writing now goes at
    // once, so nothing half written can pass for a finished file. The process
    // waits for the worker before it ends.
    model_->stopExport();
    ProcessCleanup::removeUnfinishedFiles();
  }
  QMainWindow::closeEvent(event);
}

bool QuorvelApp::confirmQuitWhileExporting() {
  QMessageBox box(this);
  box.setObjectName(QStringLiteral("quitWhileExportingBox"));
  box.setIcon(QMessageBox::Warning);
  box.setText(QString::fromUtf8(kQuitWhileExportingText));
  QPushButton* keep = box.addButton(QStringLiteral("Keep Exporting"), QMessageBox::RejectRole);
  keep->setObjectName(QStringLiteral("keepExportingButton"));
  QPushButton* quit = box.addButton(QStringLiteral("Quit"), QMessageBox::DestructiveRole);
  quit->setObjectName(QStringLiteral("quitButton"));
  // Keep Exporting is both the default and the escape button, so Enter or Escape keeps exporting;
  // only a click on Quit returns true.
  box.setDefaultButton(keep);
  box.setEscapeButton(keep);
  box.exec();
  return box.clickedButton() == quit;
}

}  // namespace quorvel::app
