// The application's entry in the task bar or dock, through the launcher API
// that KDE Plasma, Ubuntu's dock and others read: a signal
// com.canonical.Unity.LauncherEntry.Update on the session bus, naming the
// application by its desktop file. Where there is no session bus nothing is
// sent and nothing fails.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <optional>

namespace quorvel::app {

class LauncherEntry {
 public:
  // The object path the signal is sent from.
  static constexpr const char* kPath = "/org/quorvel/Quorvel/LauncherEntry";

  // The entry of the application whose desktop file is `desktopFileName`
  // (without ".desktop", as QGuiApplication::desktopFileName() gives it),
  // told through `bus`.
  explicit LauncherEntry(const QString& desktopFileName, QDBusConnection bus = QDBusConnection::sessionBus());

  // Shows `fraction` (kept within 0 to 1) as the entry's progress, or takes
  // the progress off when absent. The same state again sends nothing.
  void showProgress(std::optional<double> fraction);

  // The Update signal for the application `appURI` ("application://" and the
  // desktop file's name) with that progress: {"progress": fraction,
  // "progress-visible": true}, or {"progress-visible": false}.
  static QDBusMessage updateSignal(const QString& appURI, std::optional<double> fraction);

 private:
  QString appURI_;
  QDBusConnection bus_;
  // The progress last sent; absent before the first signal.
  std::optional<std::optional<double>> sent_;
};

}  // namespace quorvel::app
