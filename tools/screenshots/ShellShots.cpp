#include "ShellShots.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "ShotSupport.h"
#include "model/AppModel.h"
#include "platform/FolderAccess.h"
#include "views/window/QuorvelApp.h"

namespace quorvel::screenshots {

namespace {

using app::AppModel;
using app::Phase;

// Answers every question of the model with "cancel" and shows no file.
class NoDialogs : public app::Dialogs {
 public:
  std::optional<QString> chooseFolder(const app::FolderDialogRequest&) override { return std::nullopt; }
  std::optional<QString> chooseFile(const app::FileDialogRequest&) override { return std::nullopt; }
};
class NoFileManager : public app::FileManager {
 public:
  void reveal(const QString&) override {}
};

}  // namespace

bool shootShell(const QString& messagesFolder, const QDir& into) {
  NoDialogs dialogs;
  NoFileManager fileManager;
  app::QuorvelApp::Options options;
  options.dialogs = &dialogs;
  options.fileManager = &fileManager;
  options.previewDelayMilliseconds = 0;
  app::QuorvelApp window(options);
  AppModel& model = window.model();
  window.resize(1440, 900);
  window.show();
  settle(300);
  bool ok = save(window, into, QStringLiteral("window-onboarding"));

  QTemporaryDir notMessages;
  model.startWithFolder(notMessages.path());
  settle(300);
  ok = save(window, into, QStringLiteral("window-onboarding-error")) && ok;

  // The folder is read in the background; the waiting screen is up until the
  // worker answers.
  model.startWithFolder(messagesFolder);
  ok = save(window, into, QStringLiteral("window-waiting")) && ok;
  if (!waitFor([&] { return model.phase().kind != Phase::Kind::loading; }) ||
      model.phase().kind != Phase::Kind::ready) {
    std::fprintf(stderr, "the folder did not open: %s\n", qPrintable(model.phase().errorText));
    return false;
  }
  if (const std::optional<Conversation> conversation = largest(model, false)) {
    ok = selectAndWait(model, *conversation, 600) && ok;
    ok = save(window, into, QStringLiteral("window-conversation")) && ok;
    // A small screen: the whole settings column, its footer included, stays in the window.
    window.resize(1024, 700);
    settle(400);
    ok = save(window, into, QStringLiteral("window-conversation-1024x700")) && ok;
    window.resize(1440, 900);
    settle(400);
  }
  if (const std::optional<Conversation> group = largest(model, true)) {
    ok = selectAndWait(model, *group, 600) && ok;
    ok = save(window, into, QStringLiteral("window-group")) && ok;
  }

  // The Messages folder dialog, as the window's own dialogs show it.
  bool dialogSaved = false;
  QTimer::singleShot(800, &window, [&] {
    if (QWidget* dialog = QApplication::activeModalWidget()) {
      dialogSaved = save(window, into, QStringLiteral("window-folder-dialog"), dialog);
      dialog->close();
    }
  });
  app::WidgetDialogs widgetDialogs(&window);
  app::FolderAccess::chooseMessagesFolder(widgetDialogs);
  return dialogSaved && ok;
}

}  // namespace quorvel::screenshots
