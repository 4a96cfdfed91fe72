// The task-bar entry's progress as a desktop reads it: the Update signal of
// the launcher API on a session bus of the test's own.
#include "platform/LauncherEntry.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTest>
#include <QVariantMap>
#include <utility>
#include <vector>

using namespace quorvel::app;

namespace {

// A private session bus, ended with the object.
class PrivateBus {
 public:
  PrivateBus() {
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (daemon_.waitForStarted() && daemon_.waitForReadyRead(10000)) {
      address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
  }
  ~PrivateBus() {
    daemon_.kill();
    daemon_.waitForFinished();
  }
  const QString& address() const { return address_; }

 private:
  QProcess daemon_;
  QString address_;
};

}  // namespace

class LauncherEntryTest : public QObject {
  Q_OBJECT

 public slots:
  void update(const QString& appURI, const QVariantMap& properties) { received_.emplace_back(appURI, properties); }

 private slots:
  // Progress shown, the same again (not sent twice), then taken off.
  void theEntryShowsTheFractionAndTakesItOff() {
    PrivateBus bus;
    if (bus.address().isEmpty()) QSKIP("dbus-daemon could not be started");
    QDBusConnection listener = QDBusConnection::connectToBus(bus.address(), QStringLiteral("listener"));
    QDBusConnection sender = QDBusConnection::connectToBus(bus.address(), QStringLiteral("sender"));
    QVERIFY(listener.isConnected() && sender.isConnected());
    QVERIFY(listener.connect(QString(), QString::fromLatin1(LauncherEntry::kPath),
                             QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"), this,
                             SLOT(update(QString, QVariantMap))));
    // The bus takes the listener's match rule before it answers a later call
    // on the same connection, so no signal sent after this is missed.
    QVERIFY(listener.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")).value());
    LauncherEntry entry(QStringLiteral("org.quorvel.Quorvel"), sender);
    entry.showProgress(0.25);
    entry.showProgress(0.25);
    entry.showProgress(1.5);
    entry.showProgress(std::nullopt);
    QTRY_COMPARE(received_.size(), std::size_t{3});
    QTest::qWait(100);
    QCOMPARE(received_.size(), std::size_t{3});
    for (const auto& [appURI, properties] : received_) {
      QCOMPARE(appURI, QStringLiteral("application://org.quorvel.Quorvel.desktop"));
    }
    QCOMPARE(received_[0].second, (QVariantMap{{"progress", 0.25}, {"progress-visible", true}}));
    QCOMPARE(received_[1].second, (QVariantMap{{"progress", 1.0}, {"progress-visible", true}}));
    QCOMPARE(received_[2].second, (QVariantMap{{"progress-visible", false}}));
    QDBusConnection::disconnectFromBus(QStringLiteral("listener"));
    QDBusConnection::disconnectFromBus(QStringLiteral("sender"));
  }

 private:
  std::vector<std::pair<QString, QVariantMap>> received_;
};

QTEST_GUILESS_MAIN(LauncherEntryTest)
#include "LauncherEntry_test.moc"
