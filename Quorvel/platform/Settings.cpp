#include "platform/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace quorvel::app {

namespace {

const QString kName = QStringLiteral("Quorvel");

// Where QSettings keeps the user's settings of organization and application
// "Quorvel", found without opening that file: QSettings reads every file it
// names as soon as it is made, so it is asked about an organization of which
// no file exists and the answer is moved over.
QString settingsFile() {
  const QString probe =
      QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quorvel settings location"), kName)
          .fileName();
  const QDir userFolder = QFileInfo(QFileInfo(probe).absolutePath()).absolutePath();
  return userFolder.filePath(kName + QStringLiteral("/") + kName + QStringLiteral(".conf"));
}

// A file that may be opened: a regular file, or nothing yet (QSettings makes
// it when it first saves).
bool usable(const QString& file) {
  const QFileInfo info(file);
  return !info.exists() || info.isFile();
}

}  // namespace

QSettings applicationSettings() {
  const QString file = settingsFile();
  if (usable(file)) return QSettings(file, QSettings::IniFormat);
  // Made once and removed when the process ends.
  static const QTemporaryDir ownFolder;
  const QDir folder(ownFolder.isValid() ? ownFolder.path() : QDir::tempPath());
  return QSettings(folder.filePath(kName + QStringLiteral(".conf")), QSettings::IniFormat);
}

std::optional<QString> settingsFileProblem() {
  const QString file = settingsFile();
  if (usable(file)) return std::nullopt;
  return QStringLiteral("The settings file \u201C") + QDir::toNativeSeparators(file) +
         QStringLiteral(
             "\u201D is not a regular file, so Quorvel started with its default settings and will not "
             "keep changes to them.");
}

}  // namespace quorvel::app
