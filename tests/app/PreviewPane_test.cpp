// The preview: its header, and the viewer that keeps the reader's page across
// renderings, clamps it when the document shrinks, ignores identical bytes and
// stays empty for bytes that are not a PDF.
#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QPdfPageNavigator>
#include <QPdfWriter>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

#include "ViewTestHelpers.h"
#include "views/preview/PDFPreview.h"
#include "views/preview/PreviewPane.h"
#include "views/shared/Spinner.h"

using namespace quorvel;
using namespace quorvel::app;
using namespace quorvel::testing;

namespace {

// A PDF of `pages` pages, each marked with its number and `mark`.
QByteArray pdfOf(int pages, const QString& mark = {}) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setPageSize(QPageSize(QPageSize::Letter));
  QPainter painter(&writer);
  for (int page = 0; page < pages; ++page) {
    if (page > 0) writer.newPage();
    painter.drawText(100, 100, QStringLiteral("Page %1 %2").arg(page + 1).arg(mark));
  }
  painter.end();
  return bytes;
}

void showViewer(PDFPreview& viewer) {
  viewer.resize(400, 500);
  viewer.show();
  QVERIFY(QTest::qWaitForWindowExposed(&viewer));
}

void goTo(PDFPreview& viewer, int page) {
  viewer.pageNavigator()->jump(page, {}, 0);
  QTRY_COMPARE(viewer.currentPage(), page);
}

}  // namespace

class PreviewPaneTest : public QObject {
  Q_OBJECT

 private slots:
  void firstDocumentOpensAtTheInitialPage() {
    PDFPreview viewer(2);
    showViewer(viewer);
    viewer.setData(pdfOf(5));
    QVERIFY(viewer.shownDocument());
    QTRY_COMPARE(viewer.currentPage(), 2);
  }

  // A newer rendering keeps the page being read, or the new last page when it
  // has fewer pages.
  void newDocumentKeepsThePage_data() {
    QTest::addColumn<int>("readingPage");
    QTest::addColumn<int>("newPageCount");
    QTest::addColumn<int>("expectedPage");
    QTest::newRow("same length") << 3 << 5 << 3;
    QTest::newRow("longer") << 3 << 9 << 3;
    QTest::newRow("shrunk below the page") << 4 << 2 << 1;
    QTest::newRow("one page") << 4 << 1 << 0;
  }
  void newDocumentKeepsThePage() {
    QFETCH(int, readingPage);
    QFETCH(int, newPageCount);
    QFETCH(int, expectedPage);
    PDFPreview viewer(0);
    showViewer(viewer);
    viewer.setData(pdfOf(5, QStringLiteral("first")));
    goTo(viewer, readingPage);
    viewer.setData(pdfOf(newPageCount, QStringLiteral("second")));
    QCOMPARE(viewer.shownDocument()->pageCount(), newPageCount);
    QTRY_COMPARE(viewer.currentPage(), expectedPage);
  }

  // The same bytes again change nothing: not the document, not the scroll.
  void identicalBytesChangeNothing() {
    PDFPreview viewer(0);
    showViewer(viewer);
    const QByteArray bytes = pdfOf(5);
    viewer.setData(bytes);
    goTo(viewer, 2);
    viewer.verticalScrollBar()->setValue(viewer.verticalScrollBar()->value() + 37);
    const int scrolled = viewer.verticalScrollBar()->value();
    QPdfDocument* document = viewer.shownDocument();
    viewer.setData(QByteArray(bytes.constData(), bytes.size()));
    QTest::qWait(50);
    QCOMPARE(viewer.shownDocument(), document);
    QCOMPARE(viewer.verticalScrollBar()->value(), scrolled);
  }

  // Bytes that are not a PDF leave the viewer empty; the next good document
  // opens at the initial page, since no page was being read.
  void unreadableBytes() {
    PDFPreview viewer(1);
    showViewer(viewer);
    viewer.setData(pdfOf(3));
    goTo(viewer, 2);
    viewer.setData(QByteArrayLiteral("%PDF-1.4 this is not a document"));
    QCOMPARE(viewer.shownDocument(), nullptr);
    QCOMPARE(viewer.document(), nullptr);
    QCOMPARE(viewer.currentPage(), -1);
    viewer.setData(QByteArray());
    QCOMPARE(viewer.shownDocument(), nullptr);
    viewer.setData(pdfOf(3));
    QTRY_COMPARE(viewer.currentPage(), 1);
  }

  // One page still says " pages".
  void headerTitleText_data() {
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("title");
    QTest::newRow("none yet") << 0 << "C"
                              << "Preview";
    QTest::newRow("one") << 1 << "C"
                         << "Preview \u00B7 1 pages";
    QTest::newRow("two") << 2 << "C"
                         << "Preview \u00B7 2 pages";
    QTest::newRow("grouped") << 1234 << "en_US"
                             << "Preview \u00B7 1,234 pages";
  }
  void headerTitleText() {
    QFETCH(int, pages);
    QFETCH(QString, locale);
    QFETCH(QString, title);
    QCOMPARE(previewTitle(pages, QLocale(locale)), title);
  }

  void headerFollowsTheModel() {
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    PreviewPane pane(*opened.model);
    auto* titleLabel = pane.findChild<QLabel*>(QStringLiteral("previewTitle"));
    QCOMPARE(titleLabel->text(), QStringLiteral("Preview"));
    // Before the first rendering: a spinner in place of the PDF.
    QVERIFY(pane.findChild<Spinner*>(QStringLiteral("previewWaitingSpinner"))->isVisibleTo(&pane));
    QCOMPARE(pane.viewer(), nullptr);
    QVERIFY(opened.selectAndWaitForPreview(QStringLiteral("Book Club")));
    QVERIFY(opened.model->previewPageCount() >= 2);
    QCOMPARE(titleLabel->text(), QStringLiteral("Preview \u00B7 %1 pages").arg(opened.model->previewPageCount()));
    QVERIFY(pane.viewer());
    QVERIFY(pane.viewer()->isVisibleTo(&pane));
    QCOMPARE(pane.viewer()->shownDocument()->pageCount(), opened.model->previewPageCount());
    QVERIFY(!pane.findChild<QLabel*>(QStringLiteral("previewTruncationNote"))->isVisibleTo(&pane));
    QVERIFY(!pane.findChild<Spinner*>(QStringLiteral("previewRenderingSpinner"))->isVisibleTo(&pane));
  }

  // Over 300 messages the header says the preview is shortened; at 300 it does not.
  void truncationNote_data() {
    QTest::addColumn<int>("messages");
    QTest::addColumn<bool>("noted");
    QTest::newRow("300") << 300 << false;
    QTest::newRow("301") << 301 << true;
  }
  void truncationNote() {
    QFETCH(int, messages);
    QFETCH(bool, noted);
    LongConversationFolder folder(messages);
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    PreviewPane pane(*opened.model);
    QVERIFY(opened.selectAndWaitForPreview(QStringLiteral("+15551234567"), 120000));
    auto* note = pane.findChild<QLabel*>(QStringLiteral("previewTruncationNote"));
    QCOMPARE(note->isVisibleTo(&pane), noted);
    QCOMPARE(note->text(), QStringLiteral("(first 300 messages; the export includes all)"));
    auto* title = pane.findChild<QLabel*>(QStringLiteral("previewTitle"));
    QVERIFY(title->text().endsWith(QStringLiteral(" pages")));
    if (!noted) return;
    // The note keeps the style's spacing from the title.
    pane.resize(700, 400);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    const int spacing = pane.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
    QVERIFY(spacing > 0);
    QCOMPARE(note->x() - (title->x() + title->width()), spacing);
  }

  // While a new rendering is made the old PDF stays with the small spinner;
  // it arrives in the same viewer, which keeps the page being read.
  void newRenderingKeepsTheViewer() {
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    PreviewPane pane(*opened.model);
    pane.resize(500, 700);
    pane.show();
    QVERIFY(opened.selectAndWaitForPreview(QStringLiteral("Book Club")));
    PDFPreview* viewer = pane.viewer();
    const QByteArray before = *opened.model->previewPDF();
    goTo(*viewer, 1);
    auto* spinner = pane.findChild<Spinner*>(QStringLiteral("previewRenderingSpinner"));
    // Looked at when the rendering starts, however soon it is over.
    bool started = false;
    bool spinning = false;
    QObject watcher;
    connect(opened.model.get(), &AppModel::isRenderingPreviewChanged, &watcher, [&] {
      if (!opened.model->isRenderingPreview()) return;
      started = true;
      spinning = spinner->isVisible() && spinner->isSpinning();
    });
    opened.model->setSetting(&ExportSettings::caseTitle, "Smith v. Smith");
    QTRY_VERIFY(started);
    QVERIFY(spinning);
    QTRY_VERIFY(!opened.model->isRenderingPreview());
    QVERIFY(*opened.model->previewPDF() != before);
    QCOMPARE(pane.viewer(), viewer);
    QTRY_COMPARE(viewer->currentPage(), 1);
    QVERIFY(!spinner->isVisible());
  }

  // A new selection clears the PDF: the viewer goes and a new one opens later.
  void newSelectionMakesANewViewer() {
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    PreviewPane pane(*opened.model);
    QVERIFY(opened.selectAndWaitForPreview(QStringLiteral("Book Club")));
    QVERIFY(pane.viewer());
    opened.model->setSelectedID(opened.idOf(QStringLiteral("bob@example.com")));
    QCOMPARE(pane.viewer(), nullptr);
    QTRY_VERIFY(pane.viewer());
  }
};

QTEST_MAIN(PreviewPaneTest)
#include "PreviewPane_test.moc"
