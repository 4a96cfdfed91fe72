// The main view: the empty state and the editor, the three columns side by
// side at the window's narrowest, the export button through an export, and
// the alert that reports an export's trouble until it is dismissed.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <utility>

#include "ViewTestHelpers.h"
#include "views/export/ExportFooter.h"
#include "views/settings/ExportSettingsView.h"
#include "views/shared/Spinner.h"
#include "views/window/MainView.h"

using namespace quorvel;
using namespace quorvel::app;
using namespace quorvel::testing;

namespace {

// Each lookup goes by object name, so renaming a widget inside MainView breaks these helpers. The
// count is read from its own label, not from the button's text.
QPushButton* exportButton(MainView& view) { return view.findChild<QPushButton*>(QStringLiteral("exportButton")); }
QString exportLabel(MainView& view) { return view.findChild<QLabel*>(QStringLiteral("exportButtonLabel"))->text(); }
Spinner* exportSpinner(MainView& view) { return view.findChild<Spinner*>(QStringLiteral("exportSpinner")); }

// A failed QVERIFY or QCOMPARE here returns only from this helper. QTest still records the failure
// for the test that called it.
void pressOK(QMessageBox* alert) {
  QAbstractButton* ok = alert->button(QMessageBox::Ok);
  QVERIFY(ok);
  // The style may add a mnemonic '&' to the button's text, so it is removed before the text is
  // compared.
  QCOMPARE(ok->text().remove(u'&'), QStringLiteral("OK"));
  QTest::mouseClick(ok, Qt::LeftButton);
}

}  // namespace

class MainViewTest : public QObject {
  Q_OBJECT

 private slots:
  // The view is never shown here, so isVisibleTo(&view) judges visibility against the view itself.
  // Each change of selection is checked straight away, with no wait, so the view must switch
  // between the empty state and the editor as soon as the model's selection changes.
  void emptyStateUntilSelected() {
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    MainView view(*opened.model);
    auto* empty = view.findChild<QWidget*>(QStringLiteral("emptyState"));
    QVERIFY(empty->isVisibleTo(&view));
    QVERIFY(!view.settingsView()->isVisibleTo(&view));
    QCOMPARE(view.findChild<QLabel*>(QStringLiteral("emptyStateTitle"))->text(),
             QStringLiteral("Choose a conversation"));
    QCOMPARE(view.findChild<QLabel*>(QStringLiteral("emptyStateDescription"))->text(),
             QStringLiteral("Pick the conversation you want to export from the list."));
    opened.model->setSelectedID(opened.idOf(QStringLiteral("Book Club")));
    QVERIFY(!empty->isVisibleTo(&view));
    QVERIFY(view.settingsView()->isVisibleTo(&view));
    QVERIFY(view.previewPane()->isVisibleTo(&view));
    opened.model->setSelectedID(std::nullopt);
    QVERIFY(empty->isVisibleTo(&view));
  }

  // At the window's narrowest content the three columns fit side by side.
  void columnsAtTheNarrowestWindow_data() {
    QTest::addColumn<int>("width");
    // At 1600 there is room for the sidebar to reach its ideal width, which is checked at the end
    // of the test.
    QTest::newRow("narrowest") << 960;
    QTest::newRow("wide") << 1600;
  }
  void columnsAtTheNarrowestWindow() {
    QFETCH(int, width);
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    MainView view(*opened.model);
    view.resize(width, 640);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(opened.selectAndWaitForPreview(QStringLiteral("Book Club")));
    // The columns settle only after the window is shown and the preview arrives, so this waits for
    // the preview to get a width before any widths are read.
    QTRY_VERIFY(view.previewPane()->width() > 0);
    const QWidget* sidebar = view.sidebar();
    const QWidget* settings = view.settingsView();
    const QWidget* preview = view.previewPane();
    QVERIFY(sidebar->width() >= MainView::sidebarMinimumWidth);
    QVERIFY(sidebar->width() <= MainView::sidebarMaximumWidth);
    // The settings column keeps a fixed 330 at both window widths, so the sidebar and the preview
    // take all the slack.
    QCOMPARE(settings->width(), 330);
    QVERIFY(preview->width() >= MainView::previewMinimumWidth);
    const int settingsLeft = settings->mapTo(&view, QPoint(0, 0)).x();
    const int previewLeft = preview->mapTo(&view, QPoint(0, 0)).x();
    // These check that the columns run left to right without overlapping and that the preview ends
    // inside the window. For example, settings at x 250 with width 330 cover 250..579, so the
    // preview must start at 580 or later.
    QVERIFY(settingsLeft >= sidebar->width());
    QVERIFY(previewLeft > settingsLeft + settings->width() - 1);
    QVERIFY(previewLeft + preview->width() <= width);
    if (width == 1600) QCOMPARE(sidebar->width(), MainView::sidebarIdealWidth);
  }

  void exportButtonLabelAndState_data() {
    // Each label keeps "Messages" even for a count of 1. A count of 0, here with nothing selected,
    // disables the button.
    QTest::addColumn<QString>("conversation");  // empty: none selected
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("nothing loaded") << ""
                                    << "Export 0 Messages\u2026" << false;
    QTest::newRow("one message") << "bob@example.com"
                                 << "Export 1 Messages\u2026" << true;
    QTest::newRow("four messages") << "+15551234567"
                                   << "Export 4 Messages\u2026" << true;
  }
  void exportButtonLabelAndState() {
    QFETCH(QString, conversation);
    QFETCH(QString, label);
    QFETCH(bool, enabled);
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    MainView view(*opened.model);
    // Waiting for the preview lets the message count for the selection settle before the label is
    // read.
    if (!conversation.isEmpty()) QVERIFY(opened.selectAndWaitForPreview(conversation));
    QCOMPARE(exportLabel(view), label);
    QCOMPARE(exportButton(view)->isEnabled(), enabled);
    QVERIFY(!exportSpinner(view)->isVisibleTo(&view));
  }

  // A range that leaves no messages disables the button.
  void emptyRangeDisablesTheButton() {
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    MainView view(*opened.model);
    QVERIFY(opened.selectAndWaitForPreview(QStringLiteral("bob@example.com")));
    // The start is moved 3 * 86400 = 259200 past the end, so the range holds no messages.
    // limitDates is switched on so that the range takes effect.
    ExportSettings empty = opened.model->settings();
    empty.rangeStart = empty.rangeEnd + 3 * 86400;
    empty.limitDates = true;
    opened.model->setSettings(empty);
    // The count can be recomputed after setSettings returns, so the label is polled until it
    // changes.
    QTRY_COMPARE(exportLabel(view), QStringLiteral("Export 0 Messages\u2026"));
    QVERIFY(!exportButton(view)->isEnabled());
  }

  // While the export is written the spinner shows and the button cannot be
  // pressed; the count stays. Under the button the stage and its bar follow
  // the export, and go with it. After it, the alert tells of the missing file.
  void exportThroughTheButton() {
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    MainView view(*opened.model);
    view.show();
    QVERIFY(opened.selectAndWaitForPreview(QStringLiteral("+15551234567")));
    ExportFooter* footer = view.settingsView()->footer();
    QVERIFY(!footer->stageLabel()->isVisibleTo(&view));
    // What the footer shows when each stage is first reported.
    std::map<ExportBundle::WriteProgress::Stage, std::pair<QString, int>> shown;
    connect(opened.model.get(), &AppModel::exportProgressChanged, this, [&] {
      if (const auto& progress = opened.model->exportProgress(); progress && footer->stageLabel()->isVisible()) {
        shown.try_emplace(progress->stage, footer->stageLabel()->text(), footer->stageBar()->value());
      }
    });
    QTemporaryDir destination;
    // The test's dialogs hand this queued path back as the chosen folder, so it must be queued
    // before the click.
    opened.dialogs.folderAnswers.push_back(destination.path());
    QTest::mouseClick(exportButton(view), Qt::LeftButton);
    // These checks run right after the click, so the export's busy state must already be set by
    // the time the click returns.
    QVERIFY(opened.model->isExporting());
    QVERIFY(!exportButton(view)->isEnabled());
    QVERIFY(exportSpinner(view)->isVisible());
    QCOMPARE(exportLabel(view), QStringLiteral("Export 4 Messages\u2026"));
    QVERIFY(footer->stageLabel()->isVisible());
    QVERIFY(footer->stageBar()->isVisible());
    // The export runs on while the test polls, with up to 30 seconds allowed.
    QTRY_VERIFY_WITH_TIMEOUT(!opened.model->isExporting(), 30000);
    QVERIFY(exportButton(view)->isEnabled());
    QVERIFY(!exportSpinner(view)->isVisible());
    QVERIFY(!footer->stageLabel()->isVisible());
    QVERIFY(!footer->stageBar()->isVisible());
    using Stage = ExportBundle::WriteProgress::Stage;
    // Every stage is first shown with its bar at 0. The fixture's conversation gives 2 drawn pages
    // and 1 attachment to copy.
    QCOMPARE(shown[Stage::layingOut], std::pair(QStringLiteral("Laying out pages"), 0));
    QCOMPARE(shown[Stage::drawing], std::pair(QStringLiteral("Drawing page 1 of 2"), 0));
    QCOMPARE(shown[Stage::copying], std::pair(QStringLiteral("Copying attachments 1 of 1"), 0));
    QCOMPARE(shown[Stage::hashing], std::pair(QStringLiteral("Writing the report"), 0));
    // The result is revealed once in the file manager, even though the export ends with a warning.
    QCOMPARE(opened.fileManager.revealed.size(), std::size_t{1});
    // One attachment of the fixture has no original file, so the alert carries the warning's title
    // and text.
    QTRY_VERIFY(view.exportAlert());
    QCOMPARE(view.exportAlert()->text(), QStringLiteral("Some attachments were not copied"));
    QVERIFY(view.exportAlert()->informativeText().startsWith(QStringLiteral("The PDF was created, but 1 original")));
  }

  // Cancelling the destination dialog shows nothing and leaves the button as it was.
  void cancelledExportShowsNothing() {
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    MainView view(*opened.model);
    QVERIFY(opened.selectAndWaitForPreview(QStringLiteral("bob@example.com")));
    QTest::mouseClick(exportButton(view), Qt::LeftButton);
    // No answer is queued, so the single folder request comes back cancelled and no export starts.
    QCOMPARE(opened.dialogs.folderRequests.size(), std::size_t{1});
    QVERIFY(!opened.model->isExporting());
    QVERIFY(exportButton(view)->isEnabled());
    QVERIFY(!exportSpinner(view)->isVisibleTo(&view));
    QCOMPARE(view.exportAlert(), nullptr);
  }

  // One alert, two titles: the error wins over the warning; "OK" clears both.
  // Tabbing to the export button draws a ring around it.
  void exportButtonShowsItsFocus() {
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    MainView view(*opened.model);
    view.resize(1240, 800);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(opened.selectAndWaitForPreview(QStringLiteral("bob@example.com")));
    QPushButton* button = exportButton(view);
    QVERIFY(button->isEnabled());
    // The button must accept tab focus, or the ring could never be reached with the keyboard.
    QVERIFY(button->focusPolicy() & Qt::TabFocus);
    // The window has to be active before the button can take keyboard focus and draw its ring.
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    const QImage unfocused = button->grab().toImage();
    button->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(button->hasFocus());
    // Pending events are processed so the focused state is painted before the second grab.
    QApplication::processEvents();
    const QImage focused = button->grab().toImage();
    // The ring shows along the button's edge.
    const QPoint edge(button->width() / 2, 0);
    // Grabbed images are in device pixels, so the logical point on the top edge is scaled by each
    // image's devicePixelRatio.
    QVERIFY(unfocused.pixelColor(edge * unfocused.devicePixelRatio()) !=
            focused.pixelColor(edge * focused.devicePixelRatio()));
  }

  void exportAlert_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::newRow("error") << "No space left on device"
                           << ""
                           << "Export failed"
                           << "No space left on device";
    QTest::newRow("warning") << ""
                             << "The PDF was created, but 2 original attachment file(s)"
                             << "Some attachments were not copied"
                             << "The PDF was created, but 2 original attachment file(s)";
    // With both set, the warning "ignored" must not appear; the title and text come from the
    // error.
    QTest::newRow("both") << "Permission denied"
                          << "ignored"
                          << "Export failed"
                          << "Permission denied";
  }
  void exportAlert() {
    QFETCH(QString, error);
    QFETCH(QString, warning);
    QFETCH(QString, title);
    QFETCH(QString, message);
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    MainView view(*opened.model);
    view.show();
    QCOMPARE(view.exportAlert(), nullptr);
    // The warning is set before the error, so in the "both" row the error arrives while the
    // warning's alert may already be up, and the error must take over.
    if (!warning.isEmpty()) opened.model->setExportWarning(warning);
    if (!error.isEmpty()) opened.model->setExportError(error);
    QMessageBox* alert = view.exportAlert();
    QVERIFY(alert);
    QVERIFY(alert->isVisible());
    QCOMPARE(alert->text(), title);
    QCOMPARE(alert->informativeText(), message);
    // The alert has only one button, which pressOK clicks.
    QCOMPARE(alert->buttons().size(), 1);
    pressOK(alert);
    // Pressing OK clears both the error and the warning in the model, not just the one on show.
    QCOMPARE(opened.model->exportError(), std::nullopt);
    QCOMPARE(opened.model->exportWarning(), std::nullopt);
    // It does not come back by itself.
    QTest::qWait(50);
    // After dismissal the alert may either be gone or stay hidden; both count as not coming back.
    QVERIFY(!view.exportAlert() || !view.exportAlert()->isVisible());
  }

  // A failed export: the alert carries the writer's own message.
  void failedExportShowsTheError() {
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    MainView view(*opened.model);
    view.show();
    QVERIFY(opened.selectAndWaitForPreview(QStringLiteral("bob@example.com")));
    TempDir place;
    // The writer cannot write to this destination, so the export ends with an error and no PDF.
    opened.dialogs.folderAnswers.push_back(unwritableDestination(place));
    QTest::mouseClick(exportButton(view), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!opened.model->isExporting(), 30000);
    QVERIFY(opened.model->exportError().has_value());
    QTRY_VERIFY(view.exportAlert());
    QCOMPARE(view.exportAlert()->text(), QStringLiteral("Export failed"));
    QCOMPARE(view.exportAlert()->informativeText(), *opened.model->exportError());
    // A failed export reveals nothing in the file manager.
    QVERIFY(opened.fileManager.revealed.empty());
    pressOK(view.exportAlert());
    QCOMPARE(opened.model->exportError(), std::nullopt);
  }
};

// These tests create real widgets, so they need the full application object rather than the
// guiless main the other tests use.
QTEST_MAIN(MainViewTest)
#include "MainView_test.moc"
