/*
 * Stores the Messages folder under `kGrantKey` as an absolute path and restores it from there. It
 * also builds the folder dialog requests that are handed to `Dialogs`. Start directories lie under
 * the home directory taken from the user database, else Qt's home path. A dialog answer is made
 * absolute, and an empty answer is treated like a cancel.
 */
#include "platform/FolderAccess.h"

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "platform/Settings.h"
#include "platform/Wording.h"

namespace quorvel::app::FolderAccess {

namespace {

QString homeDirectory() {
  // The entry is looked up for the real user id; a missing entry, or one with an empty home field,
  // falls back to Qt's home path.
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir) {
    return QString::fromLocal8Bit(entry->pw_dir);
  }
  return QDir::homePath();
}

}  // namespace

std::optional<QString> restore() {
  const QVariant stored = applicationSettings().value(kGrantKey);
  // Nothing is stored under the key.
  if (!stored.isValid()) return std::nullopt;
  const QString folder = stored.toString();
  // A stored path that is no longer a directory answers nothing, but it is not removed.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return std::nullopt;
  return QFileInfo(folder).absoluteFilePath();
}

QString startDirectory(const QString& component) {
  const QString home = homeDirectory();
  // For example, home `/home/a` with component `Library` gives `/home/a/Library` when that
  // directory exists, else `/home/a`.
  const QString inside = QDir(home).filePath(component);
  return QFileInfo(inside).isDir() ? inside : home;
}

std::optional<QString> chooseMessagesFolder(Dialogs& dialogs) {
  FolderDialogRequest request;
  request.title = QStringLiteral("Allow Quorvel to read your Messages");
  request.message = QString::fromUtf8(wording::kMessagesDialogMessage);
  request.confirmLabel = QStringLiteral("Allow");
  request.startDirectory = startDirectory(QStringLiteral("Library"));
  request.preselectedName = QStringLiteral("Messages");
  request.canCreateFolders = false;
  const std::optional<QString> folder = dialogs.chooseFolder(request);
  // An empty answer is treated the same as a cancel.
  if (!folder || folder->isEmpty()) return std::nullopt;
  return QFileInfo(*folder).absoluteFilePath();
}

std::optional<QString> chooseExportFolder(Dialogs& dialogs) {
  FolderDialogRequest request;
  request.title = QStringLiteral("Choose where to save the export");
  request.confirmLabel = QStringLiteral("Export Here");
  request.startDirectory = startDirectory(QStringLiteral("Documents"));
  request.canCreateFolders = true;
  const std::optional<QString> folder = dialogs.chooseFolder(request);
  if (!folder || folder->isEmpty()) return std::nullopt;
  return QFileInfo(*folder).absoluteFilePath();
}

bool holdsMessagesDatabase(const QString& folder) {
  // Any item counts, as a link or an unreadable file will fail visibly when the
  // library opens it.
  const QFileInfo database(QDir(folder).filePath(QStringLiteral("chat.db")));
  // `exists` follows links, so a dangling link would count as absent without the `isSymLink` test.
  return database.exists() || database.isSymLink();
}

void storeGrant(const QString& folder) {
  QSettings settings = applicationSettings();
  // The path is stored as absolute, so `restore` does not depend on the working directory.
  settings.setValue(kGrantKey, QFileInfo(folder).absoluteFilePath());
}

void removeGrant() {
  QSettings settings = applicationSettings();
  settings.remove(kGrantKey);
}

}  // namespace quorvel::app::FolderAccess
