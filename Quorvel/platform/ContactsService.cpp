/*
 * Keeps the chosen contacts source as a path in the application settings and reads names from it
 * through `Contacts::loadNames`. `requestAccess` asks through `Dialogs`, maps the choice through
 * `sourceFor`, reads it off the interface thread, and stores the path only when the reading
 * succeeded. `loadNames` reads the stored path again at each call. `authorizationStatus` only
 * tests whether that path is readable, and `forget` removes the key.
 */
#include "platform/ContactsService.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>

#include "QuorvelKit/Contacts.h"
#include "model/RunInBackground.h"
#include "platform/FolderAccess.h"
#include "platform/Settings.h"

namespace quorvel::app::ContactsService {

namespace {

// The names of a contacts source, or why it cannot be read. Any failure is
// caught: the remembered source is read at every opening, and the list must
// come up without its names rather than not at all.
Choice readNames(const QString& source) {
  // Every exception is turned into a Choice, because work passed to `runInBackground` must not
  // throw.
  try {
    return Choice{Contacts::loadNames(std::filesystem::path(source.toStdString())), {}};
  } catch (const std::exception& error) {
    return Choice{std::nullopt, QString::fromUtf8(error.what())};
  } catch (...) {
    return Choice{std::nullopt, QStringLiteral("The contacts file could not be read.")};
  }
}

}  // namespace

std::optional<QString> storedSource() {
  const QVariant stored = applicationSettings().value(kSourceKey);
  // An empty stored string counts as nothing stored.
  if (!stored.isValid() || stored.toString().isEmpty()) return std::nullopt;
  return stored.toString();
}

Authorization authorizationStatus() {
  const std::optional<QString> source = storedSource();
  if (!source) return Authorization::notDetermined;
  const QByteArray path = QFile::encodeName(*source);
  // `access` with `R_OK` tests readability for the real user without opening or parsing the
  // source.
  return ::access(path.constData(), R_OK) == 0 ? Authorization::authorized : Authorization::denied;
}

QString sourceFor(const QString& chosen) {
  const QFileInfo file(chosen);
  // For example, `.../AddressBook/AddressBook-v22.abcddb` with a `Sources` directory beside it
  // gives `.../AddressBook`; the same file without `Sources` gives its own path.
  if (file.isFile() && file.fileName() == QStringLiteral("AddressBook-v22.abcddb") &&
      QFileInfo(file.dir().filePath(QStringLiteral("Sources"))).isDir()) {
    return file.absolutePath();
  }
  return file.absoluteFilePath();
}

void requestAccess(Dialogs& dialogs, QObject* context, std::function<void(Choice)> done) {
  FileDialogRequest request;
  request.title = QStringLiteral("Choose your contacts");
  request.confirmLabel = QStringLiteral("Use Contacts");
  request.startDirectory = FolderAccess::startDirectory(QStringLiteral("Documents"));
  request.nameFilters = {QStringLiteral("Contacts (*.vcf *.vcard *.abcddb)"), QStringLiteral("All files (*)")};
  const std::optional<QString> chosen = dialogs.chooseFile(request);
  // A cancelled dialog answers at once with an empty Choice and stores nothing.
  if (!chosen || chosen->isEmpty()) {
    done({});
    return;
  }
  const QString source = sourceFor(*chosen);
  runInBackground<Choice>(
      context, [source] { return readNames(source); },
      [source, done = std::move(done)](Choice choice) {
        // The path is stored only after a successful read, so an unreadable choice leaves the
        // stored setting as it was.
        if (choice.names) {
          QSettings settings = applicationSettings();
          settings.setValue(kSourceKey, source);
        }
        done(std::move(choice));
      });
}

void loadNames(QObject* context, std::function<void(NameMap)> done) {
  const std::optional<QString> source = storedSource();
  // A missing or unreadable source answers an empty map at once, without starting background work.
  if (!source || authorizationStatus() != Authorization::authorized) {
    done({});
    return;
  }
  runInBackground<NameMap>(
      context, [source = *source] { return readNames(source).names.value_or(NameMap{}); }, std::move(done));
}

void forget() {
  QSettings settings = applicationSettings();
  settings.remove(kSourceKey);
}

}  // namespace quorvel::app::ContactsService
