// quorvel-screenshots MESSAGES_FOLDER OUTPUT_FOLDER
//
// Saves PNG pictures of the window's screens, drawn on the offscreen platform
// unless another one is asked for, with the given Messages folder open.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

#include "MainViewShots.h"
#include "ShellShots.h"
#include "VerifyShots.h"
#include "model/LibraryService.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The window reads and writes the application's settings: these pictures
  // keep theirs apart, so the saved Messages folder of whoever runs this stays.
  QTemporaryDir settings;
  qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
  QApplication application(argc, argv);
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() != 3) {
    std::fprintf(stderr, "usage: quorvel-screenshots MESSAGES_FOLDER OUTPUT_FOLDER\n");
    return 2;
  }
  QDir output(arguments.at(2));
  if (!output.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "cannot make %s\n", qPrintable(arguments.at(2)));
    return 1;
  }
  bool ok = quorvel::screenshots::shootShell(arguments.at(1), output);
  ok = quorvel::screenshots::shootMainView(arguments.at(1), output) && ok;
  ok = quorvel::screenshots::shootVerifyWindow(output) && ok;
  quorvel::app::LibraryService::waitForReleasedWorkers();
  return ok ? 0 : 1;
}
