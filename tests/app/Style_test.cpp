// The shared looks: the contrast ratio as WCAG 2 defines it, and the colours
// of secondary text and warnings, readable on a light and on a dark window.
#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QTest>

#include "views/shared/Style.h"

using namespace quorvel::app;

Q_DECLARE_METATYPE(QPalette)

class StyleTest : public QObject {
  Q_OBJECT

 private slots:
  void contrastRatioFollowsWCAG() {
    QCOMPARE(style::contrastRatio(Qt::black, Qt::white), 21.0);
    QCOMPARE(style::contrastRatio(Qt::white, Qt::black), 21.0);
    QCOMPARE(style::contrastRatio(QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77)), 1.0);
    // Known values: #767676 is the lightest grey that reaches 4.5:1 on white.
    QVERIFY(style::contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white) >= 4.5);
    QVERIFY(style::contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white) < 4.5);
  }

  // Secondary text and the orange of warnings reach 4.5:1 against the window
  // colour, on the style's own light palette and on a dark one.
  void textColoursAreReadableOnTheWindow_data() {
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<QColor>("orange");
    QTest::newRow("light (the style's own)") << QApplication::style()->standardPalette() << QColor(0xA3, 0x52, 0x00);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2B));
    dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::PlaceholderText, QColor(0x5F, 0x5F, 0x5F));
    QTest::newRow("dark") << dark << QColor(0xFF, 0x9F, 0x0A);
  }
  void textColoursAreReadableOnTheWindow() {
    QFETCH(QPalette, palette);
    QFETCH(QColor, orange);
    const QColor window = palette.color(QPalette::Window);
    QCOMPARE(style::orangeColor(palette), orange);
    QVERIFY(style::contrastRatio(style::orangeColor(palette), window) >= style::kReadableContrast);
    const QColor secondary = style::secondaryColor(palette);
    QVERIFY2(style::contrastRatio(secondary, window) >= style::kReadableContrast, qPrintable(secondary.name()));
    // Still secondary: fainter than the text itself.
    QVERIFY(style::contrastRatio(secondary, window) <
            style::contrastRatio(palette.color(QPalette::WindowText), window));
  }
};

QTEST_MAIN(StyleTest)
#include "Style_test.moc"
