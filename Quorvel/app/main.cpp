// quorvel [MESSAGES_FOLDER]: the desktop application. A folder named here is
// opened for this run only; the saved folder is neither used nor replaced.
#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "QuorvelKit/LibraryLogging.h"
#include "QuorvelKit/ProcessCleanup.h"
#include "QuorvelKit/Version.h"
#include "TerminationSignals.h"
#include "model/AppModel.h"
#include "model/LibraryService.h"
#include "views/window/QuorvelApp.h"

#ifndef QUORVEL_DESKTOP_ID
#define QUORVEL_DESKTOP_ID "org.quorvel.Quorvel"
#endif

namespace {

void nameApplication() {
  QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));
  QCoreApplication::setApplicationName(QStringLiteral("Quorvel"));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(quorvel::kVersion));
}

// The folder named on the command line, if any. Answers --help and --version
// and rejects bad arguments by ending the process. Runs before the window
// system is reached, so that these work without a display.
std::optional<QString> parseCommandLine(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  nameApplication();
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Turns one conversation of a Messages folder copied from a Mac into a Bates-numbered court exhibit."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("FOLDER"),
                               QStringLiteral("A Messages folder to open for this run only (the one that holds "
                                              "chat.db); the folder chosen in the window stays remembered."),
                               QStringLiteral("[MESSAGES_FOLDER]"));
  parser.process(application);
  const QStringList arguments = parser.positionalArguments();
  if (arguments.size() > 1) {
    std::fprintf(stderr, "quorvel: give at most one Messages folder\n\n%s", qPrintable(parser.helpText()));
    std::exit(2);
  }
  if (arguments.isEmpty()) return std::nullopt;
  return arguments.front();
}

}  // namespace

int main(int argc, char* argv[]) {
  quorvel::app::QuorvelApp::Options options;
  options.messagesFolder = parseCommandLine(argc, argv);

  // Without a window system Qt would abort; say what is wrong instead.
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    std::fprintf(stderr,
                 "quorvel: no display (neither DISPLAY nor WAYLAND_DISPLAY is set). The window needs a desktop "
                 "session; quorvel-cli exports without one.\n");
    return 1;
  }
  // Picture loaders and other libraries log through GLib; their lines are not
  // for the person at the window.
  quorvel::installLibraryLogHandler();
  QApplication application(argc, argv);
  nameApplication();
  QGuiApplication::setDesktopFileName(QStringLiteral(QUORVEL_DESKTOP_ID));
  QApplication::setWindowIcon(
      QIcon::fromTheme(QStringLiteral(QUORVEL_DESKTOP_ID), QIcon(QStringLiteral(":/app/quorvel.svg"))));

  int status = 0;
  {
    quorvel::app::QuorvelApp window(options);
    // Not through the window's close: nobody is there to answer the question
    // about an export in progress, which is stopped instead.
    quorvel::app::onTerminationSignals(&window, [&window] {
      window.model().stopExport();
      quorvel::ProcessCleanup::removeUnfinishedFiles();
      QCoreApplication::exit(0);
    });
    window.show();
    status = QApplication::exec();
  }
  // The window and its model are gone, which released the library worker; its
  // last operation finishes (an export asked to stop ends at the writer's next
  // check) and the snapshot is removed before the process ends.
  quorvel::app::LibraryService::waitForReleasedWorkers();
  return status;
}
