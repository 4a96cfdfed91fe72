/*
 * Prefers a help address compiled in through QUORVEL_HELP_URL; an undefined or empty macro falls
 * back to the guide installed relative to the executable's parent folder.
 */
#include "views/window/HelpPage.h"

#include <QCoreApplication>
#include <QDir>

#ifndef QUORVEL_HELP_URL
#define QUORVEL_HELP_URL ""
#endif

namespace quorvel::app {

QUrl helpPageURL() {
  const QString configured = QStringLiteral(QUORVEL_HELP_URL);
  if (!configured.isEmpty()) return QUrl(configured);
  const QDir prefix(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
  // cleanPath resolves the "/..", so the URL holds a plain path; /opt/q/bin/.. becomes /opt/q.
  return QUrl::fromLocalFile(QDir::cleanPath(prefix.filePath(QStringLiteral("share/quorvel/help/index.html"))));
}

}  // namespace quorvel::app
