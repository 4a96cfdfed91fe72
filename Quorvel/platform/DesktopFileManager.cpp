/*
 * Reveals a file by sending the FileManager1 `ShowItems` call over the session bus when that
 * service is registered. Otherwise, or when sending fails, it opens the file's folder through
 * QDesktopServices.
 */
#include "platform/DesktopFileManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace quorvel::app {

void DesktopFileManager::reveal(const QString& file) {
  const QString service = QStringLiteral("org.freedesktop.FileManager1");
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Checking registration first lets the folder fallback run when no file manager offers this
  // interface.
  if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service).value()) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, QStringLiteral("ShowItems"));
    // `ShowItems` takes a list of file URIs and a startup id, left empty here.
    call << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
    // Not waited for: the file manager may take a while to come up.
    if (bus.send(call)) return;
  }
  // The fallback opens the containing folder, not the file itself.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
}

}  // namespace quorvel::app
