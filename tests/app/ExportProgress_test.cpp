// Where an export stands in the window's words, and which of the writer's
// reports reach the window.
#include "model/ExportProgress.h"

#include <QTest>
#include <vector>

using namespace quorvel;
using namespace quorvel::app;
using Stage = ExportBundle::WriteProgress::Stage;

// Registering WriteProgress as a metatype lets QTest::addColumn and QFETCH carry it as a column of
// test data.
Q_DECLARE_METATYPE(quorvel::ExportBundle::WriteProgress)

class ExportProgressTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row pairs one writer report with the text and fraction the window should show. The
  // fraction is done over total, so laying out 50 of 200 gives 0.25. Drawing and copying name the
  // item being worked on as done + 1: done 1203 becomes page 1,204. When done reaches the total,
  // the total itself is shown, so 4310 of 4310 reads "4,310". With a total of 0 there is no count,
  // and the fraction is 0 rather than a division by zero.
  void stageText_data() {
    QTest::addColumn<ExportBundle::WriteProgress>("progress");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("fraction");
    QTest::newRow("laying out") << ExportBundle::WriteProgress{Stage::layingOut, 50, 200}
                                << QStringLiteral("Laying out pages") << 0.25;
    QTest::newRow("the cover") << ExportBundle::WriteProgress{Stage::drawing, 0, 4310}
                               << QStringLiteral("Drawing page 1 of 4,310") << 0.0;
    QTest::newRow("a page") << ExportBundle::WriteProgress{Stage::drawing, 1203, 4310}
                            << QStringLiteral("Drawing page 1,204 of 4,310") << 1203.0 / 4310;
    QTest::newRow("every page") << ExportBundle::WriteProgress{Stage::drawing, 4310, 4310}
                                << QStringLiteral("Drawing page 4,310 of 4,310") << 1.0;
    QTest::newRow("an attachment") << ExportBundle::WriteProgress{Stage::copying, 36, 212}
                                   << QStringLiteral("Copying attachments 37 of 212") << 36.0 / 212;
    QTest::newRow("no attachments") << ExportBundle::WriteProgress{Stage::copying, 0, 0}
                                    << QStringLiteral("Copying attachments") << 0.0;
    QTest::newRow("the spreadsheet") << ExportBundle::WriteProgress{Stage::indexing, 148421, 148421}
                                     << QStringLiteral("Writing the spreadsheet index") << 1.0;
    QTest::newRow("the RSMF file") << ExportBundle::WriteProgress{Stage::packaging, 10, 40}
                                   << QStringLiteral("Writing the RSMF file") << 0.25;
    QTest::newRow("the report") << ExportBundle::WriteProgress{Stage::hashing, 3, 4}
                                << QStringLiteral("Writing the report") << 0.75;
  }
  void stageText() {
    QFETCH(ExportBundle::WriteProgress, progress);
    QFETCH(QString, text);
    QFETCH(double, fraction);
    // A fixed English US locale makes the thousands separator a comma whatever the machine's
    // locale is.
    QCOMPARE(exportStageText(progress, QLocale(QLocale::English, QLocale::UnitedStates)), text);
    QCOMPARE(exportStageFraction(progress), fraction);
  }

  // Of the writer's reports, the first of each stage, each two-hundredth of a
  // stage and the one that completes it reach the window; repeats do not.
  void throttleLetsThroughWhatChangesTheView() {
    // The throttle keeps state between calls, so it must be offered the reports in order.
    ProgressThrottle throttle;
    std::vector<ExportBundle::WriteProgress> shown;
    const auto offer = [&](Stage stage, std::size_t done, std::size_t total) {
      const ExportBundle::WriteProgress progress{stage, done, total};
      if (throttle.shouldShow(progress)) shown.push_back(progress);
    };
    // With only 3 pages, a two-hundredth of the stage is under one step, so all four reports from
    // 0 to 3 pass.
    for (std::size_t done = 0; done <= 3; ++done) offer(Stage::drawing, done, 3);
    offer(Stage::copying, 0, 0);
    // 100000 / 200 = 500, so the reports at 0, 500, …, 100000 pass: 201 in all. The repeated
    // 100000 that follows does not pass.
    for (std::size_t done = 0; done <= 100000; ++done) offer(Stage::indexing, done, 100000);
    offer(Stage::indexing, 100000, 100000);
    offer(Stage::hashing, 0, 4);

    std::vector<ExportBundle::WriteProgress> expected;
    for (std::size_t done = 0; done <= 3; ++done) expected.push_back({Stage::drawing, done, 3});
    expected.push_back({Stage::copying, 0, 0});
    // step * 500 for step 0 to 200 rebuilds the 201 indexing reports the throttle lets through.
    for (std::size_t step = 0; step <= 200; ++step) expected.push_back({Stage::indexing, step * 500, 100000});
    expected.push_back({Stage::hashing, 0, 4});
    QCOMPARE(shown.size(), expected.size());
    // The index in the failure message shows where the shown and expected sequences first part.
    for (std::size_t k = 0; k < shown.size(); ++k) QVERIFY2(shown[k] == expected[k], qPrintable(QString::number(k)));
  }
};

QTEST_GUILESS_MAIN(ExportProgressTest)
#include "ExportProgress_test.moc"
