#include "platform/ContactsService.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include "QuorvelKit/Contacts.h"
#include "platform/FolderAccess.h"
#include "platform/Settings.h"

namespace quorvel::app::ContactsService {

namespace {

// Runs `read` on a pool thread and hands its result to `done` on the context's
// thread, unless the context has gone.
template <typename Result>
void readInBackground(QObject* context, std::function<Result()> read, std::function<void(Result)> done) {
  QPointer<QObject> guard(context);
  QThreadPool::globalInstance()->start([guard, read = std::move(read), done = std::move(done)]() mutable {
    Result result = read();
    if (!guard) return;
    QMetaObject::invokeMethod(
        guard.data(), [guard, result = std::move(result), done = std::move(done)]() mutable {
          if (guard) done(std::move(result));
        },
        Qt::QueuedConnection);
  });
}

std::filesystem::path localPath(const QString& path) { return std::filesystem::path(path.toStdString()); }

}  // namespace

std::optional<QString> storedSource() {
  const QVariant stored = applicationSettings().value(kSourceKey);
  if (!stored.isValid() || stored.toString().isEmpty()) return std::nullopt;
  return stored.toString();
}

Authorization authorizationStatus() {
  const std::optional<QString> source = storedSource();
  if (!source) return Authorization::notDetermined;
  const QByteArray path = QFile::encodeName(*source);
  return ::access(path.constData(), R_OK) == 0 ? Authorization::authorized : Authorization::denied;
}

QString sourceFor(const QString& chosen) {
  const QFileInfo file(chosen);
  if (file.isFile() && file.fileName() == QStringLiteral("AddressBook-v22.abcddb") &&
      QFileInfo(file.dir().filePath(QStringLiteral("Sources"))).isDir()) {
    return file.absolutePath();
  }
  return file.absoluteFilePath();
}

void requestAccess(Dialogs& dialogs, QObject* context, std::function<void(bool)> done) {
  FileDialogRequest request;
  request.title = QStringLiteral("Choose your contacts");
  request.confirmLabel = QStringLiteral("Use Contacts");
  request.startDirectory = FolderAccess::startDirectory(QStringLiteral("Documents"));
  request.nameFilters = {QStringLiteral("Contacts (*.vcf *.vcard *.abcddb)"), QStringLiteral("All files (*)")};
  const std::optional<QString> chosen = dialogs.chooseFile(request);
  if (!chosen || chosen->isEmpty()) {
    done(false);
    return;
  }
  const QString source = sourceFor(*chosen);
  readInBackground<bool>(
      context,
      [source] {
        try {
          Contacts::loadNames(localPath(source));
          return true;
        } catch (const std::exception&) {
          return false;
        }
      },
      [source, done = std::move(done)](bool readable) {
        if (readable) {
          QSettings settings = applicationSettings();
          settings.setValue(kSourceKey, source);
        }
        done(readable);
      });
}

void loadNames(QObject* context, std::function<void(NameMap)> done) {
  const std::optional<QString> source = storedSource();
  if (!source || authorizationStatus() != Authorization::authorized) {
    done({});
    return;
  }
  readInBackground<NameMap>(
      context,
      [path = localPath(*source)] {
        try {
          return Contacts::loadNames(path);
        } catch (const std::exception&) {
          return NameMap{};
        }
      },
      std::move(done));
}

void forget() {
  QSettings settings = applicationSettings();
  settings.remove(kSourceKey);
}

}  // namespace quorvel::app::ContactsService
