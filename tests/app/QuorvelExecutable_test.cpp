// The quorvel program itself: its command line, leaving nothing behind in the
// temporary folder when it is told to end, and its window titles on an X
// server.
#include <signal.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "AppTestSupport.h"
#include "XvfbSession.h"

using namespace quorvel::testing;

// Each test starts the built program as a child process with an environment of its own making and
// judges it only from outside: what it prints, how it exits, what stays in its temporary folder,
// and which window titles the X server shows.
class QuorvelExecutableTest : public QObject {
  Q_OBJECT

 private:
  // Removing DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM keeps the child off the tester's own
  // screen, and with display true the offscreen platform is the only one it gets. TMPDIR and
  // XDG_CONFIG_HOME both point into the test's temporary folder, so snapshots and settings are
  // written there and vanish with it.
  static QProcessEnvironment environment(const QTemporaryDir& temporary, bool display) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (display) environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), temporary.path());
    return environment;
  }

 private slots:
  void commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("display");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");  // expected in stdout + stderr
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << false << 0 << QStringLiteral("Quorvel 1.0");
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << false << 0 << QStringLiteral("[MESSAGES_FOLDER]");
    QTest::newRow("two folders") << QStringList{QStringLiteral("a"), QStringLiteral("b")} << true << 2
                                 << QStringLiteral("at most one Messages folder");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate")} << true << 1
                                    << QStringLiteral("Unknown option");
    // Of all rows only this one has neither arguments nor a platform, and it expects exit code 1
    // with a message naming the missing display.
    QTest::newRow("no display") << QStringList{} << false << 1 << QStringLiteral("no display");
  }
  void commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, display);
    QFETCH(int, status);
    QFETCH(QString, output);
    QTemporaryDir temporary;
    QProcess quorvel;
    quorvel.setProcessEnvironment(environment(temporary, display));
    quorvel.start(QStringLiteral(QUORVEL_APP_PATH), arguments);
    QVERIFY(quorvel.waitForFinished(30000));
    // Both streams are joined, so a row's text is found whichever of them the program printed it
    // on.
    const QString printed = QString::fromUtf8(quorvel.readAllStandardOutput() + quorvel.readAllStandardError());
    // NormalExit rules out a crash or a kill, and only then is the exit code worth comparing.
    QCOMPARE(quorvel.exitStatus(), QProcess::NormalExit);
    QCOMPARE(quorvel.exitCode(), status);
    QVERIFY2(printed.contains(output), qPrintable(printed));
  }

  void terminationRemovesTheSnapshot_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
  }
  void terminationRemovesTheSnapshot() {
    QFETCH(int, signal);
    ThreeConversationFolder folder;
    QTemporaryDir temporary;
    QProcess quorvel;
    quorvel.setProcessEnvironment(environment(temporary, true));
    quorvel.start(QStringLiteral(QUORVEL_APP_PATH), {folder.folder()});
    QVERIFY(quorvel.waitForStarted());
    // The signal is sent only after exactly one snapshot folder has appeared, so it reaches a
    // program that has already read the folder and has something to remove.
    QTRY_COMPARE_WITH_TIMEOUT(snapshotFolderCount(temporary.path()), 1, 30000);
    ::kill(pid_t(quorvel.processId()), signal);
    QVERIFY(quorvel.waitForFinished(30000));
    // A normal exit with code 0, rather than death by the signal, shows the signal was caught and
    // the program ended by itself.
    QCOMPARE(quorvel.exitStatus(), QProcess::NormalExit);
    QCOMPARE(quorvel.exitCode(), 0);
    QCOMPARE(snapshotFolderCount(temporary.path()), 0);
  }

  // Every window is titled with its own text alone, without the application's
  // name appended.
  void windowTitlesAreTheirOwnTexts() {
    XvfbSession x;
    // Without an X server to draw on, the test is skipped rather than failed.
    if (!x.isRunning()) QSKIP("Xvfb could not be started");
    QTemporaryDir temporary;
    // With display false no platform is forced, so the child uses the DISPLAY inserted next, which
    // is the Xvfb session's.
    QProcessEnvironment environment = this->environment(temporary, false);
    environment.insert(QStringLiteral("DISPLAY"), x.display());
    QProcess quorvel;
    quorvel.setProcessEnvironment(environment);
    quorvel.start(QStringLiteral(QUORVEL_APP_PATH), QStringList{});
    QVERIFY(quorvel.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(x.shownTitles().contains(QStringLiteral("Quorvel")), 30000);
    // File › Choose Messages Folder… opens the folder dialog.
    const QString dialogTitle = QStringLiteral("Allow Quorvel to read your Messages");
    // Ctrl+O is sent again on every poll until the dialog's title shows, so a key that arrives
    // before the main window takes input only delays the test.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          if (x.shownTitles().contains(dialogTitle)) return true;
          x.sendControlKey(QStringLiteral("Quorvel"), 'o');
          return false;
        }(),
        30000);
    const QStringList titles = x.shownTitles();
    // A title holding a spaced em dash would carry a suffix after its own text; on failure the
    // offending title is the message.
    for (const QString& title : titles) QVERIFY2(!title.contains(QStringLiteral(" \u2014 ")), qPrintable(title));
    // On Unix terminate sends SIGTERM, which the termination test expects the program to end on
    // cleanly.
    quorvel.terminate();
    QVERIFY(quorvel.waitForFinished(30000));
  }
};

QTEST_MAIN(QuorvelExecutableTest)
#include "QuorvelExecutable_test.moc"
