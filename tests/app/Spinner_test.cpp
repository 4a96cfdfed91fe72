// The spinner turns only while it is shown, at the two sizes.
#include <QTest>

#include "views/shared/Spinner.h"

using quorvel::app::Spinner;

class SpinnerTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row passes the size as an int because the columns are int; the test casts it back, so
  // "small" expects a 16 by 16 size hint and "regular" 32 by 32.
  void size_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("side");
    QTest::newRow("small") << static_cast<int>(Spinner::Size::small) << 16;
    QTest::newRow("regular") << static_cast<int>(Spinner::Size::regular) << 32;
  }
  void size() {
    QFETCH(int, size);
    QFETCH(int, side);
    Spinner spinner(static_cast<Spinner::Size>(size));
    QCOMPARE(spinner.sizeHint(), QSize(side, side));
  }

  // The spinner is a child of the window, so hiding either of them takes it off the screen.
  void turnsOnlyWhileShown() {
    QWidget window;
    auto* spinner = new Spinner(Spinner::Size::small, &window);
    QVERIFY(!spinner->isSpinning());
    window.show();
    QVERIFY(spinner->isSpinning());
    const QImage first = spinner->grab().toImage();
    // Polls until a later frame differs from the first, so the drawing itself moves and not only
    // the flag.
    QTRY_VERIFY(spinner->grab().toImage() != first);
    spinner->hide();
    QVERIFY(!spinner->isSpinning());
    spinner->show();
    // The spinner is shown again but its window is hidden, so it is still not visible and must not
    // turn.
    window.hide();
    QVERIFY(!spinner->isSpinning());
  }
};

QTEST_MAIN(SpinnerTest)
#include "Spinner_test.moc"
