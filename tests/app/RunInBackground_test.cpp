// Background work and its way back: the work runs away from the interface
// thread, on the shared pool or the runner given, and its result reaches the
// interface thread only while the object that asked still exists, wherever
// the work was when that object went.
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <memory>

#include "model/RunInBackground.h"

using namespace quorvel::app;

class RunInBackgroundTest : public QObject {
  Q_OBJECT

 private slots:
  void deliversOnTheInterfaceThread_data() {
    QTest::addColumn<bool>("ownRunner");
    QTest::newRow("shared pool") << false;
    QTest::newRow("a runner of its own") << true;
  }
  void deliversOnTheInterfaceThread() {
    QFETCH(bool, ownRunner);
    QThreadPool own;
    const BackgroundRunner runner =
        ownRunner ? BackgroundRunner([&own](std::function<void()> job) { own.start(std::move(job)); }) : sharedPool();
    QObject context;
    std::atomic<QThread*> workedOn{nullptr};
    QThread* deliveredOn = nullptr;
    std::optional<int> delivered;
    runInBackground<int>(
        &context,
        [&] {
          workedOn = QThread::currentThread();
          return 42;
        },
        [&](int result) {
          deliveredOn = QThread::currentThread();
          delivered = result;
        },
        runner);
    QVERIFY(!delivered);  // never within the call
    QTRY_VERIFY(delivered.has_value());
    QCOMPARE(*delivered, 42);
    QCOMPARE(deliveredOn, QThread::currentThread());
    QVERIFY(workedOn.load() && workedOn.load() != QThread::currentThread());
    own.waitForDone();
  }

  // The asking object goes before the work starts, while it runs, or after
  // it finished but before its result is handed over: the result is dropped.
  void aContextThatGoesDropsTheResult_data() {
    QTest::addColumn<int>("when");  // 0 before, 1 during, 2 after the work
    QTest::newRow("before the work") << 0;
    QTest::newRow("during the work") << 1;
    QTest::newRow("between the work and the handover") << 2;
  }
  void aContextThatGoesDropsTheResult() {
    QFETCH(int, when);
    auto context = std::make_unique<QObject>();
    QSemaphore started;
    QSemaphore mayFinish;
    std::atomic<bool> worked{false};
    bool delivered = false;
    if (when == 0) mayFinish.release();
    runInBackground<int>(
        context.get(),
        [&] {
          started.release();
          mayFinish.acquire();
          worked = true;
          return 1;
        },
        [&](int) { delivered = true; });
    if (when == 0) context.reset();
    QVERIFY(started.tryAcquire(1, 10000));
    if (when == 1) {
      context.reset();
      mayFinish.release();
    }
    if (when == 2) {
      mayFinish.release();
      QThreadPool::globalInstance()->waitForDone();
      context.reset();
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QTest::qWait(20);
    QVERIFY(worked);
    QVERIFY(!delivered);
  }
};

QTEST_GUILESS_MAIN(RunInBackgroundTest)
#include "RunInBackground_test.moc"
