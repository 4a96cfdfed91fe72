// quorvel-screenshots MESSAGES_FOLDER OUTPUT_FOLDER: saves a PNG of each screen
// of the window, driven through the real model on the given folder: the
// onboarding screen, onboarding with the error line, the waiting screen, the
// main window with the richest conversation and its preview, a group
// conversation, the export alert and the Messages folder dialog. The settings
// are kept in a temporary folder, so the saved Messages folder of the person
// running it is untouched.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "model/AppModel.h"
#include "model/LibraryService.h"
#include "platform/FolderAccess.h"
#include "views/QuorvelApp.h"

namespace {

using quorvel::app::Phase;

// Answers every question with "cancel" and shows no file.
class NoDialogs : public quorvel::app::Dialogs {
 public:
  std::optional<QString> chooseFolder(const quorvel::app::FolderDialogRequest&) override { return std::nullopt; }
  std::optional<QString> chooseFile(const quorvel::app::FileDialogRequest&) override { return std::nullopt; }
};
class NoFileManager : public quorvel::app::FileManager {
 public:
  void reveal(const QString&) override {}
};

bool waitUntil(const std::function<bool()>& done, int milliseconds = 60000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// Lets layouts, timers and repaints settle.
void settle(int milliseconds = 300) {
  waitUntil([] { return false; }, milliseconds);
}

bool save(const QPixmap& picture, const QDir& output, const char* name) {
  const QString path = output.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
  if (!picture.save(path)) {
    std::fprintf(stderr, "quorvel-screenshots: cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

bool waitForPreview(quorvel::app::AppModel& model) {
  const bool shown = waitUntil([&] { return model.previewPDF().has_value() && !model.isRenderingPreview(); });
  settle(600);
  return shown;
}

}  // namespace

int main(int argc, char* argv[]) {
  QTemporaryDir settingsHome;
  qputenv("XDG_CONFIG_HOME", settingsHome.path().toLocal8Bit());
  QApplication application(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Quorvel"));
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() != 3) {
    std::fprintf(stderr, "usage: quorvel-screenshots MESSAGES_FOLDER OUTPUT_FOLDER\n");
    return 2;
  }
  const QString folder = arguments.at(1);
  QDir output(arguments.at(2));
  if (!output.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "quorvel-screenshots: cannot make %s\n", qPrintable(output.path()));
    return 1;
  }

  NoDialogs dialogs;
  NoFileManager fileManager;
  bool ok = true;
  {
    quorvel::app::QuorvelApp::Options options;
    options.dialogs = &dialogs;
    options.fileManager = &fileManager;
    quorvel::app::QuorvelApp window(options);
    auto& model = window.model();
    window.resize(1280, 820);
    window.show();
    settle();
    ok &= save(window.grab(), output, "1-onboarding");

    QTemporaryDir notMessages;
    model.startWithFolder(notMessages.path());
    settle();
    ok &= save(window.grab(), output, "2-onboarding-error");

    // The folder is read in the background: the waiting screen is up until the
    // worker answers.
    model.startWithFolder(folder);
    ok &= save(window.grab(), output, "3-waiting");
    if (!waitUntil([&] { return model.phase().kind != Phase::Kind::loading; }) ||
        model.phase().kind != Phase::Kind::ready) {
      std::fprintf(stderr, "quorvel-screenshots: %s did not open: %s\n", qPrintable(folder),
                   qPrintable(model.phase().errorText));
      return 1;
    }
    settle();

    const auto& conversations = model.conversations();
    const auto richest = std::max_element(conversations.begin(), conversations.end(), [](const auto& a, const auto& b) {
      return (a.isGroup ? 0 : a.messageCount) < (b.isGroup ? 0 : b.messageCount);
    });
    if (richest != conversations.end()) {
      model.setSelectedID(richest->id);
      if (!waitForPreview(model)) std::fprintf(stderr, "quorvel-screenshots: no preview appeared\n");
      ok &= save(window.grab(), output, "4-main");
    }
    const auto group = std::find_if(conversations.begin(), conversations.end(), [](const auto& c) { return c.isGroup; });
    if (group != conversations.end()) {
      model.setSelectedID(group->id);
      if (!waitForPreview(model)) std::fprintf(stderr, "quorvel-screenshots: no preview appeared\n");
      ok &= save(window.grab(), output, "5-group");
    }

    // The alert is a window of its own: it is drawn over the window's picture
    // where it would stand.
    QPixmap withAlert;
    QTimer::singleShot(500, &window, [&] {
      QWidget* alert = QApplication::activeModalWidget();
      if (!alert) return;
      QPixmap picture = window.grab();
      QPainter painter(&picture);
      const QPixmap alertPicture = alert->grab();
      painter.fillRect(picture.rect(), QColor(0, 0, 0, 60));
      painter.drawPixmap((picture.width() - alertPicture.width()) / 2, picture.height() / 4, alertPicture);
      painter.end();
      withAlert = picture;
      alert->close();
    });
    model.setExportWarning(QStringLiteral(
        "The PDF was created, but 2 original attachment file(s) could not be read and were not copied. See "
        "attachments-missing.csv in the export folder. Confirm the files open in Messages on the Mac, copy the "
        "folder again, then reload and export again."));
    waitUntil([&] { return !withAlert.isNull(); }, 3000);
    if (withAlert.isNull()) {
      std::fprintf(stderr, "quorvel-screenshots: no export alert appeared\n");
    } else {
      ok &= save(withAlert, output, "6-export-alert");
    }

    // The Messages folder dialog as the window shows it.
    QPixmap dialogPicture;
    QTimer::singleShot(800, &window, [&] {
      if (QWidget* dialog = QApplication::activeModalWidget()) {
        dialogPicture = dialog->grab();
        dialog->close();
      }
    });
    quorvel::app::WidgetDialogs widgetDialogs(&window);
    quorvel::app::FolderAccess::chooseMessagesFolder(widgetDialogs);
    if (dialogPicture.isNull()) {
      std::fprintf(stderr, "quorvel-screenshots: the folder dialog did not appear\n");
    } else {
      ok &= save(dialogPicture, output, "7-folder-dialog");
    }
  }
  quorvel::app::LibraryService::waitForReleasedWorkers();
  return ok ? 0 : 1;
}
