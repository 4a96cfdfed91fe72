// The sidebar: what each row says, searching, the selection bound both ways to
// the model, and the "Show contact names" link.
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>

#include "ViewTestHelpers.h"
#include "views/conversations/ConversationList.h"
#include "views/conversations/ConversationListModel.h"
#include "views/conversations/ConversationRowText.h"
#include "views/window/MainView.h"

using namespace quorvel;
using namespace quorvel::app;
using namespace quorvel::testing;

namespace {

// 2024-01-15 12:00 UTC as an instant.
constexpr Instant kJanuary15 = 1705320000.0 - kReferenceDateUnixOffset;

// The text of a row in a role, without the isolates its names are shown in
// (directionControlsInANameReorderNothingBesideIt checks those).
QString rowText(const QAbstractItemModel* rows, int row, int role) {
  // Removes U+2068 (first strong isolate) and U+2069 (pop directional isolate) so that rows can be
  // compared with plain titles.
  return rows->index(row, 0).data(role).toString().remove(QChar(0x2068)).remove(QChar(0x2069));
}

// Returns the first row whose display text equals the title, or -1 when none does; callers check
// that the result is at least 0.
int rowWithTitle(const QAbstractItemModel* rows, const QString& title) {
  for (int row = 0; row < rows->rowCount(); ++row) {
    if (rowText(rows, row, Qt::DisplayRole) == title) return row;
  }
  return -1;
}

}  // namespace

class ConversationListTest : public QObject {
  Q_OBJECT

 private slots:
  // A folder whose chat.db holds no conversation says so in the list's place
  // and offers another folder; the detail keeps its usual empty state.
  void aFolderWithoutConversationsSaysSo_data() {
    QTest::addColumn<bool>("empty");
    QTest::newRow("no conversation") << true;
    QTest::newRow("three conversations") << false;
  }
  void aFolderWithoutConversationsSaysSo() {
    QFETCH(bool, empty);
    FixtureFolder emptyFolder;
    // The fixture is closed with no rows added, which gives a chat.db without conversations.
    emptyFolder.close();
    ThreeConversationFolder fullFolder;
    OpenedModel opened(empty ? qstring(emptyFolder.folder()) : fullFolder.folder());
    QVERIFY(opened.waitUntilReady());
    MainView view(*opened.model);
    view.resize(1024, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The empty-folder state and the list are never visible together: the state shows only for an
    // empty folder.
    auto* state = view.findChild<QWidget*>(QStringLiteral("emptyFolderState"));
    QVERIFY(state);
    QCOMPARE(state->isVisible(), empty);
    QCOMPARE(view.conversationList()->listView()->isVisible(), !empty);
    // Nothing is selected in either case, so the detail pane shows its usual empty state.
    QVERIFY(view.findChild<QWidget*>(QStringLiteral("emptyState"))->isVisible());
    // The remaining checks apply only to the empty folder.
    if (!empty) return;
    // Screenshots are saved next to the test binary at two window sizes, and the test fails if a
    // save fails.
    for (const QSize& size : {QSize(1024, 700), QSize(1440, 900)}) {
      view.resize(size);
      QApplication::processEvents();
      QVERIFY(view.grab().save(QDir(QCoreApplication::applicationDirPath())
                                   .filePath(QStringLiteral("empty-folder-%1.png").arg(size.width()))));
    }
    QCOMPARE(view.findChild<QLabel*>(QStringLiteral("emptyFolderTitle"))->text(),
             QStringLiteral("No conversations in this folder"));
    QCOMPARE(view.findChild<QLabel*>(QStringLiteral("emptyFolderDescription"))->text(),
             QStringLiteral("The copied chat.db holds no conversation with messages that can be shown. Copy the "
                            "Messages folder again from the Mac."));
    auto* choose = view.findChild<QPushButton*>(QStringLiteral("emptyFolderChooseButton"));
    QCOMPARE(choose->text(), QStringLiteral("Choose Messages Folder\u2026"));
    // Maps the button's origin into the state's coordinates to check that the whole button lies
    // inside the state.
    QVERIFY(state->rect().contains(QRect(choose->mapTo(state, QPoint(0, 0)), choose->size())));
    QTest::mouseClick(choose, Qt::LeftButton);
    // Clicking the button asks for a new folder through the fake dialogs exactly once.
    QCOMPARE(opened.dialogs.folderRequests.size(), std::size_t(1));
  }

  void subtitle_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("dated");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    // The C locale shows counts without digit grouping; one message takes the singular form, and
    // any other count, zero included, takes the plural.
    QTest::newRow("one message") << 1 << true << "C"
                                 << "1 message \u00B7 Jan 15, 2024";
    QTest::newRow("two messages") << 2 << true << "C"
                                  << "2 messages \u00B7 Jan 15, 2024";
    QTest::newRow("none") << 0 << true << "C"
                          << "0 messages \u00B7 Jan 15, 2024";
    // Without a date the subtitle still ends with the dot and its trailing space.
    QTest::newRow("no date: nothing after the dot") << 3 << false << "C"
                                                    << "3 messages \u00B7 ";
    // 1204 is grouped as "1,204" in en_US; de_DE groups it as "1.204" and writes the date day
    // first.
    QTest::newRow("grouped for the locale") << 1204 << true << "en_US"
                                            << "1,204 messages \u00B7 Jan 15, 2024";
    QTest::newRow("German date and grouping") << 1204 << true << "de_DE"
                                              << "1.204 messages \u00B7 15.01.2024";
  }
  void subtitle() {
    QFETCH(int, count);
    QFETCH(bool, dated);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    const std::optional<Instant> date = dated ? std::optional<Instant>(kJanuary15) : std::nullopt;
    QCOMPARE(conversationSubtitle(count, date, QLocale(locale)), expected);
  }

  void rowsOfTheFixture_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<bool>("isGroup");
    QTest::newRow("one-to-one, plural") << "+15551234567"
                                        << "4 messages \u00B7 Jan 17, 2024" << false;
    QTest::newRow("one-to-one, singular") << "bob@example.com"
                                          << "1 message \u00B7 Jan 14, 2024" << false;
    QTest::newRow("group") << "Book Club"
                           << "3 messages \u00B7 Jan 15, 2024" << true;
  }
  void rowsOfTheFixture() {
    QFETCH(QString, name);
    QFETCH(QString, subtitle);
    QFETCH(bool, isGroup);
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    ConversationList list(*opened.model);
    const QAbstractItemModel* rows = list.listView()->model();
    QCOMPARE(rows->rowCount(), 3);
    // The row is found by the title the model gives the conversation, not by its raw handle.
    const int row = rowWithTitle(rows, opened.model->title(*opened.conversation(name)));
    QVERIFY(row >= 0);
    QCOMPARE(rowText(rows, row, ConversationListModel::subtitleRole), subtitle);
    QCOMPARE(rows->index(row, 0).data(ConversationListModel::isGroupRole).toBool(), isGroup);
  }

  // A title far longer than the sidebar is cut to one line: every row keeps the
  // height of a short one.
  void longTitleStaysOnOneLine() {
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    // The contact name is keyed by digits only, so it applies to the "+15551234567" conversation
    // and gives it a title of more than 300 characters.
    opened.model->setContactNames({{"5551234567", std::string(300, 'W') + " the longest name anyone had"}});
    ConversationList list(*opened.model);
    list.resize(280, 400);
    list.show();
    QListView* view = list.listView();
    const int longRow = rowWithTitle(
        view->model(), QString::fromStdString(std::string(300, 'W')) + QStringLiteral(" the longest name anyone had"));
    QVERIFY(longRow >= 0);
    // Any other row has a short title, so row 0 or row 1 serves as the reference.
    const int shortRow = longRow == 0 ? 1 : 0;
    QCOMPARE(view->visualRect(view->model()->index(longRow, 0)).height(),
             view->visualRect(view->model()->index(shortRow, 0)).height());
    // The long row is no wider than the viewport, so its text is cut rather than overflowing
    // sideways.
    QVERIFY(view->visualRect(view->model()->index(longRow, 0)).width() <= view->viewport()->width());
  }

  void searching_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rows");
    // A search of blanks only shows all three rows.
    QTest::newRow("everything for blanks") << "   " << 3;
    QTest::newRow("group name in other case") << "book CLUB" << 1;
    QTest::newRow("e-mail address") << "bob@" << 1;
    // Digits are matched regardless of punctuation: "(555) 123-45" finds "+15551234567".
    QTest::newRow("digits in other punctuation") << "(555) 123-45" << 1;
    QTest::newRow("nothing") << "zzz" << 0;
  }
  void searching() {
    QFETCH(QString, text);
    QFETCH(int, rows);
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    MainView view(*opened.model);
    auto* search = view.findChild<QLineEdit*>(QStringLiteral("searchField"));
    QVERIFY(search);
    QCOMPARE(search->placeholderText(), QStringLiteral("Name or number"));
    // Each typed character reaches the model, whose search text mirrors the field.
    QTest::keyClicks(search, text);
    QCOMPARE(opened.model->searchText(), text);
    QCOMPARE(view.conversationList()->listView()->model()->rowCount(), rows);
  }

  void selectingARowLoadsTheConversation() {
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    ConversationList list(*opened.model);
    list.show();
    QListView* view = list.listView();
    const int row = rowWithTitle(view->model(), QStringLiteral("Book Club"));
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    // Clicks the center of the row's rectangle in the viewport.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(opened.model->selectedID(), opened.idOf(QStringLiteral("Book Club")));
    // The messages load in the background; this group has three of them.
    QTRY_COMPARE(opened.model->selectedMessages().size(), std::size_t{3});
  }

  // The model's selection shows in the list, and a search that hides the
  // selected row does not clear the model's selection.
  void selectionFollowsTheModel() {
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    MainView view(*opened.model);
    QListView* list = view.conversationList()->listView();
    const std::optional<std::string> bob = opened.idOf(QStringLiteral("bob@example.com"));
    opened.model->setSelectedID(bob);
    // Setting the selection in the model moves the list's current index to that row.
    QCOMPARE(list->currentIndex().data(ConversationListModel::idRole).toString().toStdString(), *bob);
    QTest::keyClicks(view.findChild<QLineEdit*>(QStringLiteral("searchField")), QStringLiteral("book"));
    // "book" leaves only the group visible; bob's row is hidden, yet the model keeps bob selected.
    QCOMPARE(list->model()->rowCount(), 1);
    QCOMPARE(opened.model->selectedID(), bob);
    view.findChild<QLineEdit*>(QStringLiteral("searchField"))->clear();
    // Clearing the search brings bob's row back, and the list selects it again.
    QCOMPARE(list->selectionModel()->selectedIndexes().value(0).data(ConversationListModel::idRole).toString(),
             QString::fromStdString(*bob));
    opened.model->setSelectedID(std::nullopt);
    // Clearing the model's selection clears the list's selection too.
    QVERIFY(list->selectionModel()->selectedIndexes().isEmpty());
  }

  // The link shows only while no contacts file was ever chosen.
  void contactNamesLink_data() {
    QTest::addColumn<QString>("source");  // "" none, "missing", "readable"
    QTest::addColumn<bool>("shown");
    QTest::newRow("never asked") << "" << true;
    QTest::newRow("denied: the file is gone") << "missing" << false;
    QTest::newRow("granted") << "readable" << false;
  }
  void contactNamesLink() {
    QFETCH(QString, source);
    QFETCH(bool, shown);
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    TempDir dir;
    if (source == QStringLiteral("readable")) {
      storeContactsSource(writeFile(dir, "contacts.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Alice\r\nEND:VCARD\r\n"));
    } else if (source == QStringLiteral("missing")) {
      // The path is stored but no file is written, which gives the denied state.
      storeContactsSource(qstring(dir / "contacts.vcf"));
    }
    ConversationList list(*opened.model);
    auto* link = list.findChild<QPushButton*>(QStringLiteral("showContactNamesButton"));
    QVERIFY(link);
    QCOMPARE(link->text(), QStringLiteral("Show contact names"));
    // isVisibleTo is used because the list is never shown.
    QCOMPARE(link->isVisibleTo(&list), shown);
  }

  // Pressing the link asks for the contacts file; cancelling changes nothing.
  void contactNamesLinkAsksForTheFile() {
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    ConversationList list(*opened.model);
    auto* link = list.findChild<QPushButton*>(QStringLiteral("showContactNamesButton"));
    // No file answer is queued, so the request ends as a cancel and the link stays.
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(opened.dialogs.fileRequests.size(), std::size_t{1});
    QVERIFY(link->isVisibleTo(&list));
  }

  // Granting access from the link names the rows and redraws the preview with
  // the names; the link goes away.
  void grantingContactsNamesTheRows() {
    ThreeConversationFolder folder;
    OpenedModel opened(folder.folder());
    QVERIFY(opened.waitUntilReady());
    // A preview of the one-to-one conversation exists before access is granted.
    QVERIFY(opened.selectAndWaitForPreview(QStringLiteral("+15551234567")));
    TempDir dir;
    opened.dialogs.fileAnswers.push_back(writeFile(
        dir, "contacts.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Alice Smith\r\nTEL:+1 (555) 123-4567\r\nEND:VCARD\r\n"));
    ConversationList list(*opened.model);
    // The bytes are copied before the click so the new preview can be compared with them.
    const QByteArray before = *opened.model->previewPDF();
    QTest::mouseClick(list.findChild<QPushButton*>(QStringLiteral("showContactNamesButton")), Qt::LeftButton);
    QTRY_VERIFY(rowWithTitle(list.listView()->model(), QStringLiteral("Alice Smith")) >= 0);
    QVERIFY(!list.findChild<QPushButton*>(QStringLiteral("showContactNamesButton"))->isVisibleTo(&list));
    // Waits until a different PDF exists and rendering has finished, so an interim state cannot
    // pass.
    QTRY_VERIFY(opened.model->previewPDF() && *opened.model->previewPDF() != before &&
                !opened.model->isRenderingPreview());
    // The selection stays on the renamed row.
    QCOMPARE(rowText(list.listView()->model(), list.listView()->currentIndex().row(), Qt::DisplayRole),
             QStringLiteral("Alice Smith"));
  }

  // A contact name with a right-to-left override left open turned the rest of
  // the row's title around; each name is shown as an isolate and reorders
  // nothing beside it, in the row and in its tooltip.
  void directionControlsInANameReorderNothingBesideIt() {
    FixtureFolder fixture;
    fixture.db.add(fixtures::HandleRow{.rowID = 1, .id = "+15551234567"});
    fixture.db.add(fixtures::HandleRow{.rowID = 2, .id = "bob@example.com"});
    fixture.db.add(fixtures::ChatRow{.rowID = 1, .identifier = "chat7", .style = 43, .handleIDs = {1, 2}});
    fixture.db.add(
        fixtures::MessageRow{.rowID = 1, .text = "Hi", .handleID = 1, .date = fixture.date(0), .chatIDs = {1}});
    fixture.close();
    OpenedModel opened(qstring(fixture.folder()));
    QVERIFY(opened.waitUntilReady());
    // The name ends with U+202E (right-to-left override) and never closes it.
    opened.model->setContactNames({{"5551234567", "Dana \u202E"}});
    ConversationList list(*opened.model);
    const QAbstractItemModel* rows = list.listView()->model();
    QCOMPARE(rows->rowCount(), 1);
    for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)}) {
      const QString shown = rows->index(0, 0).data(role).toString();
      // Each name is wrapped in U+2068 … U+2069 and joined with ", "; the open override is closed
      // with U+202C before its isolate ends.
      QCOMPARE(shown, QStringLiteral("\u2068Dana \u202E\u202C\u2069, \u2068bob@example.com\u2069"));
      // Laid out, the comma and the second name follow the first name left to right.
      QTextLayout layout(shown, list.font());
      // One line is laid out so that x positions along it can be compared.
      layout.beginLayout();
      layout.createLine();
      layout.endLayout();
      const int comma = shown.indexOf(u',');
      const int bob = shown.indexOf(u'b');
      // The comma lies left of the "b", and the "b" lies left of the character three places later;
      // if the override leaked out of its name, these positions would run right to left.
      QVERIFY(layout.lineAt(0).cursorToX(comma) < layout.lineAt(0).cursorToX(bob));
      QVERIFY(layout.lineAt(0).cursorToX(bob) < layout.lineAt(0).cursorToX(bob + 3));
    }
  }
};

QTEST_MAIN(ConversationListTest)
#include "ConversationList_test.moc"
