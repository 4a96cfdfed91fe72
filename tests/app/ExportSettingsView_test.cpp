// The settings form: what it shows and hides, what its changes ask of the
// model (a reload for the date range, a new preview for every other setting),
// the "First number" field that takes only whole numbers, and its notes.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

#include "ViewTestHelpers.h"
#include "views/settings/ExportSettingsView.h"
#include "views/settings/SwitchRow.h"

using namespace quorvel;
using namespace quorvel::app;
using namespace quorvel::testing;

namespace {

// Looks up a descendant by object name; findChild searches recursively. If no child has the name,
// qFatal ends the run, so a renamed control stops the test with the name instead of dereferencing
// a null pointer later.
template <typename T>
T* child(QWidget& parent, const char* name) {
  T* found = parent.findChild<T*>(QString::fromLatin1(name));
  if (!found) qFatal("no child named %s", name);
  return found;
}

QString labelText(QWidget& parent, const char* name) { return child<QLabel>(parent, name)->text(); }

// A conversation of two messages and one row that cannot be shown (no text,
// no attachment), whose one attachment file is missing.
class SkippedRowFolder {
 public:
  // Row 2 has neither text nor attachment, so it counts as a skipped row. Row 3's attachment
  // points at a file that is never written, so it counts as unavailable. Closing the fixture in
  // the constructor lets a test open the folder right away.
  SkippedRowFolder() {
    auto& db = fixture.db;
    db.add(HandleRow{.rowID = 1, .id = "+15551234567"});
    db.add(ChatRow{.rowID = 1, .identifier = "+15551234567", .handleIDs = {1}});
    db.add(MessageRow{.rowID = 1, .text = "Hello", .handleID = 1, .date = fixture.date(0), .chatIDs = {1}});
    db.add(MessageRow{.rowID = 2, .handleID = 1, .date = fixture.date(60), .chatIDs = {1}});
    db.add(MessageRow{.rowID = 3, .text = "Photo", .handleID = 1, .date = fixture.date(120), .chatIDs = {1}});
    db.add(AttachmentRow{.rowID = 1,
                         .filename = "~/Library/Messages/Attachments/aa/01/gone.jpg",
                         .transferName = "gone.jpg",
                         .mimeType = "image/jpeg",
                         .messageIDs = {3}});
    fixture.close();
  }
  QString folder() const { return qstring(fixture.folder()); }
  FixtureFolder fixture;
};

}  // namespace

class ExportSettingsViewTest : public QObject {
  Q_OBJECT

 private slots:
  // Group titles are compared in the order findChildren returns them. The defaults show the
  // first-page value as prefix plus the start padded to six digits: "QV" + 1 gives "QV000001". The
  // time zone menu stores the zone id with its underscore as item data and shows a space in its
  // text.
  void groupsAndPlaceholders() {
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    ExportSettingsView view(*opened.model);
    QStringList titles;
    for (QGroupBox* group : view.findChildren<QGroupBox*>()) titles << group->title();
    QCOMPARE(titles, (QStringList{"Messages", "Labels", "Page numbers", "Layout"}));
    QCOMPARE(view.width(), 330);
    QCOMPARE(child<QLineEdit>(view, "caseTitleField")->placeholderText(),
             QStringLiteral("e.g. Smith v. Smith, No. 24-FL-0012"));
    QCOMPARE(child<QLineEdit>(view, "exhibitField")->placeholderText(), QStringLiteral("e.g. Exhibit A"));
    QCOMPARE(child<QLineEdit>(view, "ownerNameField")->text(), QStringLiteral("Me"));
    QCOMPARE(child<QLineEdit>(view, "batesPrefixField")->text(), QStringLiteral("QV"));
    QCOMPARE(labelText(view, "firstPageValue"), QStringLiteral("QV000001"));
    auto* zones = child<QComboBox>(view, "timeZoneMenu");
    QCOMPARE(zones->count(), static_cast<int>(AppModel::commonTimeZones().size()));
    QCOMPARE(zones->currentData().toString(), QStringLiteral("America/New_York"));
    QCOMPARE(zones->currentText(), QStringLiteral("America/New York"));
    auto* paper = child<QComboBox>(view, "paperMenu");
    QCOMPARE(paper->itemText(0), QStringLiteral("US Letter"));
    QCOMPARE(paper->itemText(1), QStringLiteral("A4"));
    // The export footer sits outside the scrolling form.
    auto* scroll = child<QScrollArea>(view, "exportSettingsScroll");
    // Being outside the scroll area's widget keeps the footer in view however far the form is
    // scrolled.
    QVERIFY(!scroll->widget()->isAncestorOf(view.footer()));
  }

  // A prefix of any length leaves the column at its width: every control of
  // every group stays whole inside it, and "First page" holds the whole value
  // (drawn elided, whole in its tool tip).
  void aLongPrefixKeepsTheColumnWhole() {
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    QVERIFY(opened.selectAndWaitForPreview(QStringLiteral("+15551234567")));
    const std::string prefix = "SMITH-V-SMITH-24-FL-0012-EXHIBIT-A-PLAINTIFF-PRODUCTION-VOL-";
    // Checking the length keeps the prefix long enough to overflow the column.
    QCOMPARE(prefix.size(), std::size_t(60));
    opened.model->setSetting(&ExportSettings::batesPrefix, prefix);
    ExportSettingsView view(*opened.model);
    // Only the height grows, so the fixed width is the one being tested.
    view.resize(view.width(), 900);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.width(), ExportSettingsView::fixedWidth);
    auto* scroll = child<QScrollArea>(view, "exportSettingsScroll");
    // The layout settles after events are processed, hence QTRY. A form widget no wider than the
    // viewport means there is nothing to scroll sideways.
    QTRY_VERIFY(scroll->widget()->width() <= scroll->viewport()->width());
    for (QGroupBox* group : view.findChildren<QGroupBox*>()) {
      QVERIFY2(group->geometry().right() < scroll->widget()->width(), qPrintable(group->title()));
      for (QWidget* part : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Hidden parts are skipped because the layout does not place them.
        if (!part->isVisibleTo(group)) continue;
        QVERIFY2(group->contentsRect().contains(part->geometry()),
                 qPrintable(group->title() + QStringLiteral(": ") + part->objectName()));
      }
    }
    const QString whole = QString::fromStdString(prefix) + QStringLiteral("000001");
    auto* firstPage = child<QLabel>(view, "firstPageValue");
    QCOMPARE(firstPage->text(), whole);
    QCOMPARE(firstPage->toolTip(), whole);
    // The text measures wider than the label, yet text() and the tool tip still hold it whole, so
    // the shortening happens only when the label is drawn.
    QVERIFY(firstPage->fontMetrics().horizontalAdvance(whole) > firstPage->width());
  }

  // The four Labels fields take the group's whole width, so that the
  // placeholders and an owner's address read to their end.
  void labelsFieldsTakeTheWholeWidth() {
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    // A long address is stored so the owner-identifier field has real text to fit, not only a
    // placeholder.
    opened.model->setSetting(&ExportSettings::ownerIdentifier, "alexandra.whitfield@example.com");
    ExportSettingsView view(*opened.model);
    view.resize(view.width(), 900);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* group = child<QGroupBox>(view, "labelsGroup");
    for (const char* name : {"caseTitleField", "exhibitField", "ownerNameField", "ownerIdentifierField"}) {
      auto* field = child<QLineEdit>(view, name);
      // Each field takes at least nine tenths of the group's contents width: with 300 px inside,
      // that is 270 px or more.
      QVERIFY2(field->width() >= group->contentsRect().width() * 9 / 10, name);
      const QString shown = field->text().isEmpty() ? field->placeholderText() : field->text();
      // The 8 px margin leaves room for the field's frame, so the text or placeholder ends inside
      // it.
      QVERIFY2(field->fontMetrics().horizontalAdvance(shown) < field->width() - 8, name);
    }
  }

  // Stepping a day of the range loads the messages once, after the steps;
  // meanwhile the count says it is being made and the export waits for it.
  void steppingADayLoadsOnceAndSaysSo() {
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    QVERIFY(opened.selectAndWaitForPreview(QStringLiteral("+15551234567")));
    ExportSettingsView view(*opened.model);
    // Switching the range on triggers a load; QTRY waits for its count before the steps begin.
    child<QCheckBox>(view, "limitDatesSwitch")->click();
    QTRY_COMPARE(labelText(view, "selectedCount"), QStringLiteral("4 messages"));
    auto* button = child<QPushButton>(view, "exportButton");
    QVERIFY(button->isEnabled());
    QSignalSpy loads(opened.model.get(), &AppModel::selectedMessagesChanged);
    auto* to = child<QDateEdit>(view, "toPicker");
    // Each step is followed by one round of events. The label and the button must already show the
    // pending state, while the load itself has not run.
    for (int step = 1; step <= 5; ++step) {
      to->setDate(to->date().addDays(1));
      QCoreApplication::processEvents();
      QCOMPARE(labelText(view, "selectedCount"), QStringLiteral("Counting messages\u2026"));
      QVERIFY(!button->isEnabled());
    }
    // No load has happened after five steps, so the loads wait until the steps stop.
    QCOMPARE(loads.count(), 0);
    QTRY_COMPARE(labelText(view, "selectedCount"), QStringLiteral("4 messages"));
    QVERIFY(button->isEnabled());
    // Exactly one load covers all five steps.
    QCOMPARE(loads.count(), 1);
  }

  // The pickers show only while the range is on; their values stay meanwhile.
  void datePickersFollowTheSwitch() {
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    QVERIFY(opened.selectAndWaitForPreview(QStringLiteral("+15551234567")));
    ExportSettingsView view(*opened.model);
    auto* from = child<QDateEdit>(view, "fromPicker");
    auto* to = child<QDateEdit>(view, "toPicker");
    // The pickers hold their days, 2024-01-15 and 2024-01-17, even while hidden.
    QVERIFY(!from->isVisibleTo(&view));
    QVERIFY(!to->isVisibleTo(&view));
    QCOMPARE(from->date(), QDate(2024, 1, 15));
    QCOMPARE(to->date(), QDate(2024, 1, 17));
    child<QCheckBox>(view, "limitDatesSwitch")->click();
    QVERIFY(opened.model->settings().limitDates);
    QVERIFY(from->isVisibleTo(&view));
    QVERIFY(to->isVisibleTo(&view));
    // Once the range is on, the "To" picker cannot go earlier than the "From" day.
    QCOMPARE(to->minimumDate(), QDate(2024, 1, 15));
  }

  // Every shown row of the "Messages" group has a place of its own below the
  // one before, as tall as it asks to be, whether the range is switched on
  // before the form is made or while it is on screen, and after it is
  // switched off again.
  void messagesRowsStackWithTheRange_data() {
    // A range that is on adds two rows to the six shown without it. Two clicks turn it on and off
    // again, so that row expects six.
    QTest::addColumn<bool>("onBeforeShowing");
    QTest::addColumn<int>("switches");  // clicks on the switch once shown
    QTest::addColumn<int>("shownRows");
    QTest::newRow("on before showing") << true << 0 << 8;
    QTest::newRow("switched on") << false << 1 << 8;
    QTest::newRow("switched on and off") << false << 2 << 6;
  }
  void messagesRowsStackWithTheRange() {
    QFETCH(bool, onBeforeShowing);
    QFETCH(int, switches);
    QFETCH(int, shownRows);
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    QVERIFY(opened.selectAndWaitForPreview(QStringLiteral("+15551234567")));
    // Set before the view is built, this covers the case where the form starts with the range
    // already on.
    opened.model->setSetting(&ExportSettings::limitDates, onBeforeShowing);
    ExportSettingsView view(*opened.model);
    view.resize(view.width(), 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    for (int i = 0; i < switches; ++i) child<QCheckBox>(view, "limitDatesSwitch")->click();
    // Wait for any load the clicks started, then process events once more so the layout has placed
    // the rows it changed.
    QTRY_VERIFY(!opened.model->isLoadingMessages());
    QCoreApplication::processEvents();

    // The rows are told apart by where their widgets stand: side by side in
    // one row, one under the other between rows.
    auto* group = child<QGroupBox>(view, "messagesGroup");
    std::vector<QWidget*> shown;
    for (QWidget* part : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (part->isVisibleTo(group)) shown.push_back(part);
    }
    // Sorting by top edge puts the widgets of one row next to each other.
    std::sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    const QRect inside = group->contentsRect();
    // rowBottom is the lowest bottom of the current row, and above is the lowest bottom of all
    // rows so far. Parts at y 8 (bottom 31) and y 10 (bottom 29) make one row with rowBottom 31. A
    // part at y 40 starts the next row.
    int rows = 0;
    int above = -1;
    int rowBottom = -1;
    for (QWidget* part : shown) {
      const QString name = part->objectName().isEmpty() ? part->metaObject()->className() : part->objectName();
      QVERIFY2(inside.contains(part->geometry()), qPrintable(name));
      // No shown part may be squeezed below the height it asks for.
      QVERIFY2(part->height() >= part->minimumSizeHint().height(), qPrintable(name));
      if (part->y() > rowBottom) {
        // A new row: below everything of the rows above.
        QVERIFY2(part->y() > above, qPrintable(name));
        ++rows;
        rowBottom = part->geometry().bottom();
      } else {
        rowBottom = std::max(rowBottom, part->geometry().bottom());
      }
      above = std::max(above, part->geometry().bottom());
    }
    QCOMPARE(rows, shownRows);
  }

  // The range switch and the days reload; moving a day while the range is off
  // does not.
  void rangeChangesReload() {
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    QVERIFY(opened.selectAndWaitForPreview(QStringLiteral("+15551234567")));
    ExportSettingsView view(*opened.model);
    QSignalSpy loads(opened.model.get(), &AppModel::selectedMessagesChanged);
    auto* from = child<QDateEdit>(view, "fromPicker");

    // With the range off, moving "From" must neither load nor change the count, even after 300 ms.
    from->setDate(QDate(2024, 1, 16));
    QTest::qWait(300);
    QCOMPARE(loads.count(), 0);
    QCOMPARE(labelText(view, "selectedCount"), QStringLiteral("4 messages"));

    // The "From" day set while off now applies: from the 16th on, 2 of the 4 messages remain.
    child<QCheckBox>(view, "limitDatesSwitch")->click();
    QTRY_COMPARE(labelText(view, "selectedCount"), QStringLiteral("2 messages"));
    QTRY_COMPARE(loads.count(), 1);

    // Ending the range on the 16th as well leaves 1 message; the "1 messages" wording is kept as
    // it is.
    child<QDateEdit>(view, "toPicker")->setDate(QDate(2024, 1, 16));
    QTRY_COMPARE(labelText(view, "selectedCount"), QStringLiteral("1 messages"));

    // Switching off brings back all 4 messages whatever the pickers hold.
    child<QCheckBox>(view, "limitDatesSwitch")->click();
    QTRY_COMPARE(labelText(view, "selectedCount"), QStringLiteral("4 messages"));
  }

  // Moving "From" past "To" leaves the model's end as it was; the picker for
  // "To" never shows a day the model does not hold.
  void fromPastToKeepsTheEnd() {
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    QVERIFY(opened.selectAndWaitForPreview(QStringLiteral("+15551234567")));
    ExportSettingsView view(*opened.model);
    child<QCheckBox>(view, "limitDatesSwitch")->click();
    // The end is read once the range is on, and it must survive "From" moving past it.
    const Instant end = opened.model->settings().rangeEnd;
    // The 20th is after the 17th. The model keeps its end, the "To" picker keeps the 17th, and the
    // empty range counts 0 messages.
    child<QDateEdit>(view, "fromPicker")->setDate(QDate(2024, 1, 20));
    QCOMPARE(opened.model->settings().rangeEnd, end);
    QCOMPARE(child<QDateEdit>(view, "toPicker")->date(), QDate(2024, 1, 17));
    QTRY_COMPARE(labelText(view, "selectedCount"), QStringLiteral("0 messages"));
  }

  // Every setting printed in the PDF redraws the preview.
  void settingsRedrawThePreview_data() {
    QTest::addColumn<QString>("control");
    // Only line edits use the typed text; menus and switches get an empty string.
    QTest::addColumn<QString>("typed");  // for text fields
    QTest::newRow("case name") << "caseTitleField"
                               << "Smith";
    QTest::newRow("exhibit") << "exhibitField"
                             << "A";
    QTest::newRow("your name") << "ownerNameField"
                               << "x";
    QTest::newRow("your number") << "ownerIdentifierField"
                                 << "9";
    QTest::newRow("prefix") << "batesPrefixField"
                            << "X";
    QTest::newRow("first number") << "batesStartField"
                                  << "5";
    QTest::newRow("paper") << "paperMenu"
                           << "";
    QTest::newRow("time zone") << "timeZoneMenu"
                               << "";
    QTest::newRow("photos") << "includeImagesSwitch"
                            << "";
    QTest::newRow("receipts") << "receiptsSwitch"
                              << "";
    QTest::newRow("recently deleted") << "includeDeletedSwitch"
                                      << "";
    QTest::newRow("archival") << "archivalPDFSwitch"
                              << "";
  }
  void settingsRedrawThePreview() {
    QFETCH(QString, control);
    QFETCH(QString, typed);
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    QVERIFY(opened.selectAndWaitForPreview(QStringLiteral("bob@example.com")));
    ExportSettingsView view(*opened.model);
    // Both spies start after the preview is ready, so they see only what the change causes.
    QSignalSpy renderings(opened.model.get(), &AppModel::isRenderingPreviewChanged);
    QSignalSpy loads(opened.model.get(), &AppModel::selectedMessagesChanged);
    QWidget* widget = view.findChild<QWidget*>(control);
    QVERIFY(widget);
    if (auto* field = qobject_cast<QLineEdit*>(widget)) {
      QTest::keyClicks(field, typed);
    } else if (auto* menu = qobject_cast<QComboBox*>(widget)) {
      // setCurrentIndex alone does not emit activated, which Qt emits only for user choices, so
      // the signal is emitted by hand. Choosing index 1 when at 0 and 0 otherwise always makes a
      // real change.
      menu->setCurrentIndex(menu->currentIndex() == 0 ? 1 : 0);
      emit menu->activated(menu->currentIndex());
    } else {
      qobject_cast<QCheckBox*>(widget)->click();
    }
    // A render raises and then lowers isRenderingPreview, so at least two emissions. Zero loads
    // shows that only the date range reloads.
    QTRY_VERIFY(renderings.count() >= 2);  // started and finished
    QCOMPARE(loads.count(), 0);
  }

  // A keystroke that leaves the text something other than a whole number keeps the number before
  // it. "2" sets 2, then "2." and "2.5" leave it at 2. "abc" leaves the starting 1. "-" keeps 1
  // and "-3" sets -3, which the first page shows as 0.
  void firstNumberTakesOnlyWholeNumbers_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("batesStart");
    QTest::addColumn<QString>("firstPage");
    QTest::newRow("a number") << "12" << qint64{12} << "QV000012";
    QTest::newRow("letters") << "abc" << qint64{1} << "QV000001";
    // Each keystroke counts: the number typed before the letter stays.
    QTest::newRow("a number, then letters") << "7x" << qint64{7} << "QV000007";
    QTest::newRow("a fraction") << "2.5" << qint64{2} << "QV000002";
    QTest::newRow("zero") << "0" << qint64{0} << "QV000000";
    QTest::newRow("negative: the first page says 0") << "-3" << qint64{-3} << "QV000000";
  }
  void firstNumberTakesOnlyWholeNumbers() {
    QFETCH(QString, typed);
    QFETCH(qint64, batesStart);
    QFETCH(QString, firstPage);
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    ExportSettingsView view(*opened.model);
    auto* field = child<QLineEdit>(view, "batesStartField");
    QCOMPARE(field->text(), QStringLiteral("1"));
    // Selecting everything first makes the typed text replace the starting "1".
    field->selectAll();
    QTest::keyClicks(field, typed);
    QCOMPARE(opened.model->settings().batesStart, batesStart);
    QCOMPARE(labelText(view, "firstPageValue"), firstPage);
    // Leaving the field shows the number in force.
    emit field->editingFinished();
    QCOMPARE(field->text(), QString::number(batesStart));
  }

  void firstPageFollowsThePrefix() {
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    ExportSettingsView view(*opened.model);
    auto* prefix = child<QLineEdit>(view, "batesPrefixField");
    prefix->selectAll();
    // The leading spaces do not reach the first-page value, which starts with "SMITH-".
    QTest::keyClicks(prefix, QStringLiteral("  SMITH-"));
    QCOMPARE(labelText(view, "firstPageValue"), QStringLiteral("SMITH-000001"));
    // A start of seven digits is longer than the six-digit padding, so it is shown whole.
    opened.model->setSetting(&ExportSettings::batesStart, 1234567);
    QCOMPARE(labelText(view, "firstPageValue"), QStringLiteral("SMITH-1234567"));
    // The field shows the model's start in the default locale, so the expectation goes through the
    // same QLocale.
    QCOMPARE(child<QLineEdit>(view, "batesStartField")->text(), QLocale().toString(1234567));
  }

  // The notes under the counts show from 1 on, with the number and the "(s)"
  // wording as they are.
  void notes_data() {
    QTest::addColumn<bool>("skippedFixture");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("attachments");
    QTest::addColumn<QString>("skippedNote");  // empty: hidden
    QTest::addColumn<QString>("unavailableNote");
    const QString unavailable = QStringLiteral(
        "1 original attachment file(s) could not be read. Confirm they open in Messages on the Mac, copy the folder "
        "again, then reload. The export will list unavailable files.");
    QTest::newRow("none") << false << "1 messages"
                          << "0"
                          << ""
                          << "";
    QTest::newRow("one of each")
        << true << "2 messages"
        << "1"
        << "1 database row(s) are not represented in the transcript: no decoded text or linked attachment, an "
           "unreadable date, or an unsupported system notice."
        << unavailable;
  }
  void notes() {
    QFETCH(bool, skippedFixture);
    QFETCH(QString, selected);
    QFETCH(QString, attachments);
    QFETCH(QString, skippedNote);
    QFETCH(QString, unavailableNote);
    ThreeConversationFolder three;
    // Both folders are built for every row; only the one the row names is opened.
    SkippedRowFolder skipped;
    OpenedModel opened(skippedFixture ? skipped.folder() : three.folder());
    QVERIFY(opened.waitUntilReady());
    ExportSettingsView view(*opened.model);
    // The conversation is selected after the view exists, so the counts and notes must follow the
    // model's changes.
    QVERIFY(opened.selectAndWaitForPreview(skippedFixture ? QStringLiteral("+15551234567")
                                                          : QStringLiteral("bob@example.com")));
    QCOMPARE(labelText(view, "selectedCount"), selected);
    QCOMPARE(labelText(view, "attachmentCount"), attachments);
    auto* skippedLabel = child<QLabel>(view, "skippedRowsNote");
    auto* unavailableLabel = child<QLabel>(view, "unavailableAttachmentsNote");
    QCOMPARE(skippedLabel->isVisibleTo(&view), !skippedNote.isEmpty());
    QCOMPARE(unavailableLabel->isVisibleTo(&view), !unavailableNote.isEmpty());
    if (!skippedNote.isEmpty()) QCOMPARE(skippedLabel->text(), skippedNote);
    if (!unavailableNote.isEmpty()) QCOMPARE(unavailableLabel->text(), unavailableNote);
    // The photos note shows in both rows.
    QVERIFY(child<QLabel>(view, "photosNote")->isVisibleTo(&view));
  }

  // Showing the form asks nothing of the model.
  void showingTheFormAsksNothing() {
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    QVERIFY(opened.selectAndWaitForPreview(QStringLiteral("bob@example.com")));
    // The spies start before the view is built, so building and showing it are both covered; 200
    // ms gives queued work time to run.
    QSignalSpy renderings(opened.model.get(), &AppModel::isRenderingPreviewChanged);
    QSignalSpy loads(opened.model.get(), &AppModel::selectedMessagesChanged);
    ExportSettingsView view(*opened.model);
    view.show();
    QTest::qWait(200);
    QCOMPARE(renderings.count(), 0);
    QCOMPARE(loads.count(), 0);
  }

  // "Split the PDF" writes the model's size and follows it, both ways.
  void splitMenuBindsTheSplitSize_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qlonglong>("bytes");  // 0 for none
    // Sizes are decimal megabytes: 10 MB is 10,000,000 bytes. A value of 0 stands for no split.
    QTest::newRow("never") << 0 << "Never" << 0LL;
    QTest::newRow("10 MB") << 1 << "Over 10 MB" << 10'000'000LL;
    QTest::newRow("25 MB") << 2 << "Over 25 MB" << 25'000'000LL;
    QTest::newRow("35 MB") << 3 << "Over 35 MB" << 35'000'000LL;
    QTest::newRow("50 MB") << 4 << "Over 50 MB" << 50'000'000LL;
    QTest::newRow("100 MB") << 5 << "Over 100 MB" << 100'000'000LL;
  }
  void splitMenuBindsTheSplitSize() {
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(qlonglong, bytes);
    // A byte count of 0 maps to no value, which is what "Never" stores.
    const std::optional<std::int64_t> expected = bytes ? std::optional<std::int64_t>(bytes) : std::nullopt;
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    ExportSettingsView view(*opened.model);
    auto* menu = child<QComboBox>(view, "splitPDFMenu");
    QCOMPARE(menu->count(), 6);
    QCOMPARE(menu->currentText(), QStringLiteral("Never"));
    QCOMPARE(menu->itemText(index), text);

    // From the menu to the model: start from a different choice.
    opened.model->setSetting(&ExportSettings::maxPDFBytes,
                             bytes ? std::nullopt : std::optional<std::int64_t>(50'000'000));
    QVERIFY(menu->currentIndex() != index);
    menu->setCurrentIndex(index);
    emit menu->activated(index);
    QCOMPARE(opened.model->settings().maxPDFBytes, expected);
    // The options used for the export follow the setting at once.
    QCOMPARE(opened.model->options().maxPDFBytes, expected);

    // From the model to the menu.
    opened.model->setSetting(&ExportSettings::maxPDFBytes,
                             bytes ? std::nullopt : std::optional<std::int64_t>(10'000'000));
    opened.model->setSetting(&ExportSettings::maxPDFBytes, expected);
    QCOMPARE(menu->currentIndex(), index);
    // Following an offered size adds no extra item to the six.
    QCOMPARE(menu->count(), 6);
  }

  // A size the menu does not offer still shows as itself, not as another choice.
  void splitMenuShowsAnOfferedSizeOnly() {
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    // 8,000,000 is not one of the six sizes. The menu shows it as "Over 8 MB" with its own byte
    // count, and the model keeps it.
    opened.model->setSetting(&ExportSettings::maxPDFBytes, 8'000'000);
    ExportSettingsView view(*opened.model);
    auto* menu = child<QComboBox>(view, "splitPDFMenu");
    QCOMPARE(menu->currentText(), QStringLiteral("Over 8 MB"));
    QCOMPARE(menu->currentData().toLongLong(), 8'000'000LL);
    QCOMPARE(opened.model->settings().maxPDFBytes, std::optional<std::int64_t>(8'000'000));
  }

  // Leaving out the recently deleted messages takes them, and their
  // attachments, out of the counts and the preview without a reload; the
  // options then count them as left out.
  void recentlyDeletedSwitchFiltersWithoutReloading() {
    FixtureFolder fixture;
    fixture.db.add(HandleRow{.rowID = 1, .id = "+15551234567"});
    fixture.db.add(ChatRow{.rowID = 1, .identifier = "+15551234567", .handleIDs = {1}});
    fixture.db.add(MessageRow{.rowID = 1, .text = "Kept", .handleID = 1, .date = fixture.date(0), .chatIDs = {1}});
    // Message 2 is only in the recoverable list and has a delete date. The only attachment belongs
    // to it, and its file is missing.
    fixture.db.add(MessageRow{.rowID = 2,
                              .text = "Deleted",
                              .handleID = 1,
                              .date = fixture.date(60),
                              .recoverableChatIDs = {1},
                              .deleteDate = fixture.date(120)});
    fixture.db.add(AttachmentRow{.rowID = 1,
                                 .filename = "~/Library/Messages/Attachments/aa/01/gone.jpg",
                                 .transferName = "gone.jpg",
                                 .messageIDs = {2}});
    fixture.close();
    OpenedModel opened(qstring(fixture.folder()));
    QVERIFY(opened.waitUntilReady());
    QVERIFY(opened.selectAndWaitForPreview(QStringLiteral("+15551234567")));
    ExportSettingsView view(*opened.model);
    // With deleted messages included, both messages and the one attachment are counted.
    QCOMPARE(labelText(view, "selectedCount"), QStringLiteral("2 messages"));
    QCOMPARE(labelText(view, "attachmentCount"), QStringLiteral("1"));
    QSignalSpy renderings(opened.model.get(), &AppModel::isRenderingPreviewChanged);

    auto* deleted = child<QCheckBox>(view, "includeDeletedSwitch");
    QVERIFY(deleted->isChecked());
    // Leaving deleted messages out drops message 2 and its attachment. Because the missing file
    // was its own, no attachment is unavailable any more, and the options record 1 message left
    // out.
    deleted->click();
    QTRY_COMPARE(labelText(view, "selectedCount"), QStringLiteral("1 messages"));
    QCOMPARE(labelText(view, "attachmentCount"), QStringLiteral("0"));
    QCOMPARE(opened.model->unavailableAttachmentCount(), 0);
    QCOMPARE(opened.model->options().recentlyDeletedLeftOut, 1);
    QTRY_VERIFY(renderings.count() >= 1);

    // Including them again restores both counts and the unavailable file.
    deleted->click();
    QTRY_COMPARE(labelText(view, "selectedCount"), QStringLiteral("2 messages"));
    QCOMPARE(opened.model->unavailableAttachmentCount(), 1);
    QCOMPARE(opened.model->options().recentlyDeletedLeftOut, 0);
  }

  // The "Layout" group shows its eight rows whole, one under the other, each
  // with what the model holds: the zone, the paper, the split size, and the
  // photos, receipts, archival, declaration and RSMF switches across the group.
  void layoutGroupShowsItsRows() {
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    // Set before the view is built so the split menu starts at "Over 25 MB".
    opened.model->setSetting(&ExportSettings::maxPDFBytes, 25'000'000);
    ExportSettingsView view(*opened.model);
    view.resize(view.width(), 900);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* group = child<QGroupBox>(view, "layoutGroup");
    auto* form = qobject_cast<QFormLayout*>(group->layout());
    QVERIFY(form);
    // The eight rows are three labelled menus followed by five switches that each span the row.
    QCOMPARE(form->rowCount(), 8);
    const QRect inside = group->contentsRect();
    const QStringList labels = {"Time zone", "Paper", "Split the PDF"};
    const QStringList choices = {"America/New York", "US Letter", "Over 25 MB"};
    // above holds the lowest bottom of the row before, so each row must start at or below it.
    int above = 0;
    for (int row = 0; row < 3; ++row) {
      auto* label = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget());
      auto* menu = qobject_cast<QComboBox*>(form->itemAt(row, QFormLayout::FieldRole)->widget());
      QVERIFY(label && menu);
      QCOMPARE(label->text(), labels[row]);
      QCOMPARE(menu->currentText(), choices[row]);
      // The chosen text fits inside the menu's width.
      QVERIFY(menu->fontMetrics().horizontalAdvance(menu->currentText()) < menu->width());
      for (QWidget* part : {static_cast<QWidget*>(label), static_cast<QWidget*>(menu)}) {
        QVERIFY2(part->isVisible() && inside.contains(part->geometry()), qPrintable(labels[row]));
        QVERIFY2(part->width() >= part->minimumSizeHint().width(), qPrintable(labels[row]));
        QVERIFY2(part->y() >= above, qPrintable(labels[row]));
      }
      above = std::max(label->geometry().bottom(), menu->geometry().bottom());
    }
    auto* photos = qobject_cast<SwitchRow*>(form->itemAt(3, QFormLayout::SpanningRole)->widget());
    QVERIFY(photos);
    QCOMPARE(photos->text(), QStringLiteral("Show photos and video placeholders in the PDF"));
    // Photos start on, receipts off and archival on, as the model holds them here.
    QVERIFY(photos->checkBox()->isChecked());
    QVERIFY(photos->y() > above);
    QVERIFY(inside.contains(photos->geometry()));
    auto* receipts = qobject_cast<SwitchRow*>(form->itemAt(4, QFormLayout::SpanningRole)->widget());
    QVERIFY(receipts);
    QCOMPARE(receipts->text(), QStringLiteral("Show when messages were delivered and read"));
    QVERIFY(!receipts->checkBox()->isChecked());
    QVERIFY(receipts->y() > photos->y());
    QVERIFY(inside.contains(receipts->geometry()));
    auto* archival = qobject_cast<SwitchRow*>(form->itemAt(5, QFormLayout::SpanningRole)->widget());
    QVERIFY(archival);
    QCOMPARE(archival->text(), QStringLiteral("Archival PDF (PDF/A-2b)"));
    QVERIFY(archival->checkBox()->isChecked());
    QVERIFY(archival->y() > receipts->geometry().bottom());
    QVERIFY(inside.contains(archival->geometry()));
    // The switches of the files beside the PDF: flipping one is kept for the
    // export and leaves the preview alone.
    const struct {
      int row;
      const char* text;
      bool ExportSettings::*setting;
      bool ExportOptions::*option;
    } fileSwitches[] = {
        {6, "Write a declaration ready to sign", &ExportSettings::writeDeclaration, &ExportOptions::writeDeclaration},
        {7, "Also write an RSMF file for review platforms", &ExportSettings::writeRSMF, &ExportOptions::writeRSMF},
    };
    // The spy starts before the two clicks, so any render they cause would be counted.
    QSignalSpy renderings(opened.model.get(), &AppModel::isRenderingPreviewChanged);
    QWidget* previous = archival;
    for (const auto& file : fileSwitches) {
      auto* row = qobject_cast<SwitchRow*>(form->itemAt(file.row, QFormLayout::SpanningRole)->widget());
      QVERIFY2(row, file.text);
      QCOMPARE(row->text(), QString::fromUtf8(file.text));
      const bool initially = opened.model->settings().*file.setting;
      QCOMPARE(row->checkBox()->isChecked(), initially);
      QVERIFY2(row->y() > previous->geometry().bottom(), file.text);
      QVERIFY2(inside.contains(row->geometry()), file.text);
      row->checkBox()->click();
      QCOMPARE(opened.model->settings().*file.setting, !initially);
      QCOMPARE(opened.model->options().*file.option, !initially);
      previous = row;
    }
    // Each click flipped its setting, so declaration ends off and RSMF ends on.
    QVERIFY(opened.model->settings().writeDeclaration == false && opened.model->settings().writeRSMF == true);
    // After 500 ms there is still no render, so these two switches leave the preview alone.
    QTest::qWait(500);
    QCOMPARE(renderings.count(), 0);
  }
};

QTEST_MAIN(ExportSettingsViewTest)
#include "ExportSettingsView_test.moc"
