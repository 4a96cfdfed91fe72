// Waiting for the library workers, as the end of the process does: a worker
// still opening its library is waited for and handed to its asker when that
// still exists; otherwise it is released, and the wait lasts until it has
// removed its snapshot.
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <memory>

#include "AppTestSupport.h"
#include "model/LibraryService.h"

using namespace quorvel;
using namespace quorvel::app;
using namespace quorvel::testing;

class LibraryServiceTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir temporary_;

 private slots:
  void initTestCase() {
    // Snapshots are taken in a temporary folder of this test's own, so that
    // they can be counted.
    QVERIFY(temporary_.isValid());
    qputenv("TMPDIR", temporary_.path().toLocal8Bit());
  }

  void waitingForAWorkerStillOpening_data() {
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("askerStays");
    QTest::newRow("opened, asker there") << true << true;
    QTest::newRow("opened, asker gone") << true << false;
    QTest::newRow("failed, asker there") << false << true;
    QTest::newRow("failed, asker gone") << false << false;
  }
  void waitingForAWorkerStillOpening() {
    QFETCH(bool, readable);
    QFETCH(bool, askerStays);
    ThreeConversationFolder messages;
    TempDir broken;
    std::ofstream(broken.path() / "chat.db") << "not a database";
    auto asker = std::make_unique<QObject>();
    std::optional<Outcome<LibraryService::Pointer>> made;
    LibraryService::make(readable ? messages.folder() : qstring(broken.path()), asker.get(),
                         [&](Outcome<LibraryService::Pointer> outcome) { made = std::move(outcome); });
    if (!askerStays) asker.reset();

    LibraryService::waitForReleasedWorkers();
    QCOMPARE(made.has_value(), askerStays);
    if (made) QCOMPARE(made->ok(), readable);
    QCOMPARE(snapshotFolderCount(temporary_.path()), readable && askerStays ? 1 : 0);

    made.reset();
    LibraryService::waitForReleasedWorkers();
    QCOMPARE(snapshotFolderCount(temporary_.path()), 0);
  }
};

QTEST_GUILESS_MAIN(LibraryServiceTest)
#include "LibraryService_test.moc"
