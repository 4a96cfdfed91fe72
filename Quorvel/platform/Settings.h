// The application's settings store: organization and application "Quorvel".
// Only the saved Messages folder and the chosen contacts file are kept there.
#pragma once

#include <QSettings>

namespace quorvel::app {

inline QSettings applicationSettings() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quorvel"), QStringLiteral("Quorvel"));
}

}  // namespace quorvel::app
