/*
 * Sends the launcher `Update` signal for one desktop file and remembers the progress last sent, so
 * a repeated state sends nothing.
 */
#include "platform/LauncherEntry.h"

#include <QVariantMap>
#include <algorithm>
#include <utility>

namespace quorvel::app {

LauncherEntry::LauncherEntry(const QString& desktopFileName, QDBusConnection bus)
    : appURI_(QStringLiteral("application://") + desktopFileName + QStringLiteral(".desktop")), bus_(std::move(bus)) {}

void LauncherEntry::showProgress(std::optional<double> fraction) {
  // Clamping happens before the comparison, so 1.4 and 1.0 both become 1.0 and count as the same
  // state.
  if (fraction) fraction = std::clamp(*fraction, 0.0, 1.0);
  // `sent_` is empty until something is sent, so even a first call with no progress sends a
  // signal.
  if (sent_ == fraction || !bus_.isConnected()) return;
  // The state is recorded only after a successful send, so a failed send is tried again on the
  // next call.
  if (bus_.send(updateSignal(appURI_, fraction))) sent_ = fraction;
}

QDBusMessage LauncherEntry::updateSignal(const QString& appURI, std::optional<double> fraction) {
  QDBusMessage update = QDBusMessage::createSignal(
      QString::fromLatin1(kPath), QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
  QVariantMap properties;
  // `progress` is included only when there is a value; `progress-visible` is always included.
  if (fraction) properties.insert(QStringLiteral("progress"), *fraction);
  properties.insert(QStringLiteral("progress-visible"), fraction.has_value());
  update << appURI << properties;
  return update;
}

}  // namespace quorvel::app
