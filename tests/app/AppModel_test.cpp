// The application model headless: phases and the saved folder, selection and
// loading, search, options, what a change of the settings asks for, the
// preview's debounce and the export action, on real fixture Messages folders
// with the dialogs and file manager replaced.
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "AppTestSupport.h"
#include "QuorvelKit/ExportSettings.h"
#include "ViewTestHelpers.h"
#include "model/AppModel.h"
#include "platform/FolderAccess.h"
#include "platform/Settings.h"

using namespace quorvel;
using namespace quorvel::app;
using namespace quorvel::testing;

namespace {

// An upper bound, in milliseconds, for each QTRY wait and qWaitFor; these return as soon as their
// condition holds, so a passing run never waits out the full 60 seconds.
constexpr int kWait = 60000;

// 2024-03-05 10:00:00 UTC.
constexpr Instant kMarch5 = 1709632800.0 - kReferenceDateUnixOffset;

// Opens the fixture database directly with sqlite3 and runs one statement on it. A failing
// QCOMPARE here returns from this helper only, so the calling test goes on and fails later on what
// the model shows.
void execute(const std::filesystem::path& database, const std::string& sql) {
  sqlite3* db = nullptr;
  QCOMPARE(sqlite3_open(database.c_str(), &db), SQLITE_OK);
  QCOMPARE(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// The PDF files of an export folder, sorted by name.
QStringList pdfsIn(const QString& folder) {
  // Only regular files matching *.pdf, sorted by name, so the parts of a split export come back in
  // name order.
  return QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
}

// Returns an empty string when the file cannot be opened, so a comparison with a real digest fails
// instead of reading nothing. A SHA-256 result is 32 bytes, which gives 64 hex characters.
QString sha256Of(const QString& file) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(&in);
  return QString::fromLatin1(hash.result().toHex());
}

// Changes made to the model's settings, as a row of a table.
using SettingsChange = std::function<void(AppModel&)>;

// The change of one field to `value`.
template <typename Field>
SettingsChange setTo(Field ExportSettings::*field, std::type_identity_t<Field> value) {
  // The member pointer and the value are captured by copy, so the row can run long after the data
  // function has returned. Because of std::type_identity_t, Field is deduced from the member
  // pointer alone, and a literal like "Smith v. Smith" is converted to the field's type instead of
  // being deduced as const char*.
  return [field, value](AppModel& model) { model.setSetting(field, value); };
}

// A temporary folder that takes the libraries' snapshots while it lives, so
// that they can be counted.
class SnapshotsFolder {
 public:
  // Members are built in declaration order, so folder_ exists before TMPDIR is pointed at it.
  // Whether TMPDIR was set, and its old value, are kept so the destructor can put things back.
  SnapshotsFolder() : wasSet_(qEnvironmentVariableIsSet("TMPDIR")), previous_(qgetenv("TMPDIR")) {
    qputenv("TMPDIR", folder_.path().toLocal8Bit());
  }
  // An unset variable is unset again rather than restored as empty, since an empty TMPDIR would
  // still count as set. The destructor body runs before folder_ is destroyed, so TMPDIR never
  // names a folder that has already been removed.
  ~SnapshotsFolder() {
    if (wasSet_) {
      qputenv("TMPDIR", previous_);
    } else {
      qunsetenv("TMPDIR");
    }
  }
  // The folder whose snapshot subfolders snapshotFolderCount counts.
  QString path() const { return folder_.path(); }

 private:
  QTemporaryDir folder_;
  bool wasSet_;
  QByteArray previous_;
};

}  // namespace

// Lets QTest::addColumn and QFETCH carry a SettingsChange in the rows of a data table.
Q_DECLARE_METATYPE(SettingsChange)

class AppModelTest : public QObject {
  Q_OBJECT

 private:
  // Members are destroyed in reverse order, so model goes before fileManager and dialogs. That
  // order matters because the model's Platform holds raw pointers to both fakes.
  std::unique_ptr<FakeDialogs> dialogs;
  std::unique_ptr<FakeFileManager> fileManager;
  std::unique_ptr<AppModel> model;

  // The clock always returns kMarch5, so the day written into export folder names is the same on
  // every run. previewDelay is passed on as the preview's debounce; 0 renders without waiting.
  // Calling this again replaces the current model and destroys the old one.
  void makeModel(int previewDelay = 0) {
    model =
        std::make_unique<AppModel>(Platform{dialogs.get(), fileManager.get(), previewDelay, [] { return kMarch5; }});
  }
  // Opens the folder as a saved one and waits until the list is in.
  void openSaved(const QString& folder) {
    // Storing the grant makes the folder the saved one, which start() then opens. The list loads
    // asynchronously, so the phase is polled until it reaches ready.
    FolderAccess::storeGrant(folder);
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->phase(), Phase::ready(), kWait);
  }
  void select(const QString& title, std::size_t expectedMessages) {
    // QVERIFY2 returns from the helper with the title in the message when no conversation has that
    // title.
    const auto id = conversationID(*model, title);
    QVERIFY2(id.has_value(), qPrintable(title));
    model->setSelectedID(id);
    // Selecting starts an asynchronous load, so this waits until the expected number of messages
    // is in.
    QTRY_COMPARE_WITH_TIMEOUT(model->selectedMessages().size(), expectedMessages, kWait);
  }

 private slots:
  // Runs before every test function and before every data row. It isolates the settings so a grant
  // stored by one test cannot reach the next, and it builds fresh fakes and a model with no
  // preview delay.
  void init() {
    isolateSettings();
    dialogs = std::make_unique<FakeDialogs>();
    fileManager = std::make_unique<FakeFileManager>();
    makeModel();
  }
  // The model is destroyed before waiting on the released workers, so no worker or snapshot of
  // this test overlaps the next one.
  void cleanup() {
    model.reset();
    LibraryService::waitForReleasedWorkers();
  }

  // The defaults of a new model. The date range starts empty (start equals end), and there is no
  // split size, preview or count yet.
  void initialValues() {
    QCOMPARE(model->phase(), Phase::needsFolder());
    const ExportSettings& settings = model->settings();
    QCOMPARE(settings.ownerName, std::string("Me"));
    QCOMPARE(settings.batesPrefix, std::string("QV"));
    QCOMPARE(settings.batesStart, 1);
    QVERIFY(settings.includeImages);
    QCOMPARE(settings.paperSize, ExportOptions::PaperSize::letter);
    QCOMPARE(settings.timeZoneID, std::string("America/New_York"));
    QCOMPARE(settings.rangeStart, settings.rangeEnd);
    QVERIFY(!settings.maxPDFBytes);
    QVERIFY(settings.writeDeclaration);
    QVERIFY(!model->previewPDF());
    QCOMPARE(model->exportedMessageCount(), 0);
  }

  // Without a stored grant, start() stays at onboarding and asks for no folder. processEvents lets
  // any queued work run before the check.
  void firstLaunchStaysAtOnboarding() {
    model->start();
    QCoreApplication::processEvents();
    QCOMPARE(model->phase(), Phase::needsFolder());
    QVERIFY(dialogs->folderRequests.empty());
  }

  // The spy sees exactly two changes of phase: loading, then ready.
  void savedFolderOpensAndLists() {
    ThreeConversationFolder folder;
    QSignalSpy phases(model.get(), &AppModel::phaseChanged);
    openSaved(folder.folder());
    QCOMPARE(phases.count(), 2);  // loading, then ready
    QCOMPARE(model->conversations().size(), 3u);
    QVERIFY(model->service());
  }

  // The folder exists but has no chat.db. Opening fails with an error that names the file, and the
  // grant is removed from the settings, so the next start is back at onboarding.
  void savedFolderThatLostItsDatabaseFailsAndIsForgotten() {
    TempDir empty;
    std::filesystem::create_directory(empty / "Messages");
    FolderAccess::storeGrant(qstring(empty / "Messages"));
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->phase().kind, Phase::Kind::error, kWait);
    QVERIFY(model->phase().errorText.startsWith(QStringLiteral("Quorvel couldn\u2019t read the Messages folder: ")));
    QVERIFY(model->phase().errorText.contains(QStringLiteral("chat.db")));
    QVERIFY(!applicationSettings().contains(FolderAccess::kGrantKey));
  }

  // A chosen folder with no database fails at once, with no waiting. The saved folder and the open
  // service stay as they were.
  void choosingAFolderWithoutTheDatabaseKeepsEverything() {
    ThreeConversationFolder folder;
    openSaved(folder.folder());
    const auto service = model->service();
    TempDir library;
    dialogs->folderAnswers.push_back(qstring(library.path()));
    model->chooseFolder();
    QCOMPARE(model->phase(), Phase::error(QStringLiteral(
                                 "That folder doesn\u2019t contain your messages. Choose the \u201cMessages\u201d "
                                 "folder copied from the Mac (the one that holds chat.db).")));
    QCOMPARE(savedMessagesFolder(), folder.folder());
    QCOMPARE(model->service(), service);
  }

  // A valid choice is stored as the saved folder. The dialog request carries the button label, the
  // preselected name and the title checked below.
  void choosingAValidFolderStoresItAndOpens() {
    ThreeConversationFolder folder;
    dialogs->folderAnswers.push_back(folder.folder());
    model->chooseFolder();
    QTRY_COMPARE_WITH_TIMEOUT(model->phase(), Phase::ready(), kWait);
    QCOMPARE(savedMessagesFolder(), folder.folder());
    const FolderDialogRequest& request = dialogs->folderRequests.at(0);
    QCOMPARE(request.confirmLabel, QStringLiteral("Allow"));
    QCOMPARE(request.preselectedName, QStringLiteral("Messages"));
    QCOMPARE(request.title, QStringLiteral("Allow Quorvel to read your Messages"));
  }

  // Each row gives the phase the dialog is cancelled from: onboarding, an error from a wrong
  // folder, or ready.
  void cancellingTheDialogChangesNothing_data() {
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("failed");
    QTest::newRow("onboarding") << false << false;
    QTest::newRow("error") << false << true;
    QTest::newRow("ready") << true << false;
  }
  // The fakes answer an empty queue with a cancellation. A cancellation must leave the phase equal
  // to before and emit no phaseChanged.
  void cancellingTheDialogChangesNothing() {
    QFETCH(bool, opened);
    QFETCH(bool, failed);
    ThreeConversationFolder folder;
    if (opened) openSaved(folder.folder());
    if (failed) {
      TempDir wrong;
      dialogs->folderAnswers.push_back(qstring(wrong.path()));
      model->chooseFolder();
    }
    // Phase compares by value, so an error phase keeps its text too.
    const Phase before = model->phase();
    QSignalSpy phases(model.get(), &AppModel::phaseChanged);
    model->chooseFolder();  // the queue is empty: cancelled
    QCOMPARE(model->phase(), before);
    QCOMPARE(phases.count(), 0);
  }

  // reload() enters loading synchronously. The selection survives because the conversation is
  // still there after reopening, and the messages are served from the same object, as the equal
  // addresses show, with all four reloaded.
  void reloadKeepsASelectionThatSurvives() {
    ThreeConversationFolder folder;
    openSaved(folder.folder());
    select(QStringLiteral("+1 555-123-4567"), 4);
    const auto messages = &model->selectedMessages();
    model->reload();
    QCOMPARE(model->phase(), Phase::loading());
    QTRY_COMPARE_WITH_TIMEOUT(model->phase(), Phase::ready(), kWait);
    QVERIFY(model->selectedConversation().has_value());
    QCOMPARE(&model->selectedMessages(), messages);
    QCOMPARE(model->selectedMessages().size(), 4u);
  }

  // A preview still waiting out its delay at the reload does not keep the
  // replaced worker, and with it the old snapshot, on disk.
  void reloadReleasesTheOldSnapshotAtOnce() {
    // The snapshots folder is created before the model so every snapshot lands in it. A ten-minute
    // preview delay keeps the preview pending across the reload.
    SnapshotsFolder temporary;
    makeModel(10 * 60 * 1000);
    ThreeConversationFolder folder;
    openSaved(folder.folder());
    select(QStringLiteral("+1 555-123-4567"), 4);
    QVERIFY(!model->previewPDF());  // the preview is still waiting
    // One snapshot exists while the model holds an open library.
    QCOMPARE(snapshotFolderCount(temporary.path()), 1);
    model->reload();
    QTRY_COMPARE_WITH_TIMEOUT(model->phase(), Phase::ready(), kWait);
    LibraryService::waitForReleasedWorkers();
    // Still one after the reload: the replaced worker's snapshot is gone and the new one has taken
    // its place.
    QCOMPARE(snapshotFolderCount(temporary.path()), 1);
    model.reset();
    LibraryService::waitForReleasedWorkers();
    // With the model gone and its workers released, no snapshot is left.
    QCOMPARE(snapshotFolderCount(temporary.path()), 0);
  }

  // Deleting the join rows of chat 2 leaves that conversation with no messages, so the reopened
  // list has two conversations and the old selection matches none.
  void reloadClearsTheMessagesOfAConversationThatIsGone() {
    ThreeConversationFolder folder;
    openSaved(folder.folder());
    select(QStringLiteral("bob@example.com"), 1);
    const auto id = model->selectedID();
    // The conversation disappears from the database.
    execute(folder.fixture.folder() / "chat.db", "DELETE FROM chat_message_join WHERE chat_id = 2");
    model->reload();
    QTRY_COMPARE_WITH_TIMEOUT(model->phase(), Phase::ready(), kWait);
    QCOMPARE(model->selectedID(), id);  // stored again after the open
    QVERIFY(!model->selectedConversation());
    QVERIFY(model->selectedMessages().empty());
    QCOMPARE(model->conversations().size(), 2u);
  }

  // With the grant removed, reload() finds no saved folder and goes straight back to onboarding,
  // without a loading phase.
  void reloadWithoutASavedFolderReturnsToOnboarding() {
    ThreeConversationFolder folder;
    openSaved(folder.folder());
    FolderAccess::removeGrant();
    model->reload();
    QCOMPARE(model->phase(), Phase::needsFolder());
  }

  // A folder given for this run holds a chat.db with garbage content. It fails to open, but the
  // stored grant is neither replaced nor removed, and start() does not fall back to the saved
  // folder.
  void aFolderForThisRunIsNeverStoredOrForgotten() {
    ThreeConversationFolder saved;
    FolderAccess::storeGrant(saved.folder());
    TempDir empty;
    std::filesystem::create_directory(empty / "Messages");
    std::filesystem::path db = empty / "Messages" / "chat.db";
    QFile garbage(qstring(db));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a database");
    garbage.close();
    model->startWithFolder(qstring(empty / "Messages"));
    model->start();  // restores nothing once a folder was given
    QTRY_COMPARE_WITH_TIMEOUT(model->phase().kind, Phase::Kind::error, kWait);
    QCOMPARE(savedMessagesFolder(), saved.folder());

    // A fresh model started with another folder. Its reload reopens that folder, not the saved
    // one, and the saved folder still does not change.
    ThreeConversationFolder other;
    makeModel();
    model->startWithFolder(other.folder());
    QTRY_COMPARE_WITH_TIMEOUT(model->phase(), Phase::ready(), kWait);
    model->reload();
    QTRY_COMPARE_WITH_TIMEOUT(model->phase(), Phase::ready(), kWait);
    QCOMPARE(model->service()->folderURL(), other.folder());
    QCOMPARE(savedMessagesFolder(), saved.folder());
  }

  // The range is switched on before selecting. Selecting then presets the range to the
  // conversation's first and last message dates and switches it back off, so the load covers every
  // message.
  void selectingPresetsTheRangeAndLoads() {
    ThreeConversationFolder folder;
    openSaved(folder.folder());
    model->setSetting(&ExportSettings::limitDates, true);
    select(QStringLiteral("+1 555-123-4567"), 4);
    const Conversation conversation = *model->selectedConversation();
    QCOMPARE(model->settings().rangeStart, *conversation.firstMessageDate);
    QCOMPARE(model->settings().rangeEnd, *conversation.lastMessageDate);
    QVERIFY(!model->settings().limitDates);
    QCOMPARE(model->selectedAttachmentCount(), 1);
    QCOMPARE(model->unavailableAttachmentCount(), 1);
    QCOMPARE(model->exportedMessageCount(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(model->previewPDF().has_value(), kWait);
  }

  // Selecting the ID already selected emits no selectedMessagesChanged, so nothing is cleared or
  // reloaded.
  void settingTheSameSelectionDoesNothing() {
    ThreeConversationFolder folder;
    openSaved(folder.folder());
    select(QStringLiteral("bob@example.com"), 1);
    QSignalSpy cleared(model.get(), &AppModel::selectedMessagesChanged);
    model->setSelectedID(model->selectedID());
    QCOMPARE(cleared.count(), 0);
  }

  // Each selection clears the messages, which makes two signals, and only Book Club's load is
  // stored, which makes the third. The 100 ms wait gives the first conversation's load time to
  // arrive if it were not dropped.
  void aQuickSecondSelectionDropsTheFirstLoad() {
    ThreeConversationFolder folder;
    openSaved(folder.folder());
    QSignalSpy stored(model.get(), &AppModel::selectedMessagesChanged);
    model->setSelectedID(conversationID(*model, QStringLiteral("+1 555-123-4567")));
    model->setSelectedID(conversationID(*model, QStringLiteral("Book Club")));
    QTRY_COMPARE_WITH_TIMEOUT(model->selectedMessages().size(), 3u, kWait);
    QTest::qWait(100);
    QCOMPARE(model->selectedMessages().size(), 3u);
    // Two clearings and one stored load: the first conversation's never arrived.
    QCOMPARE(stored.count(), 3);
  }

  // With no library open, a selection loads nothing and finds no conversation for the ID.
  void withoutALibrarySelectingLoadsNothing() {
    Conversation conversation;
    conversation.id = "x";
    conversation.firstMessageDate = 100;
    model->setSelectedID(std::string("x"));
    QVERIFY(model->selectedMessages().empty());
    QVERIFY(!model->selectedConversation());
  }

  // The owner identifier is filled by a lookup only while it is empty. Once typed, selecting the
  // conversations again leaves it alone; the 50 ms wait gives a late lookup the chance to
  // overwrite it.
  void theOwnerLookupFillsOnlyAnEmptyField() {
    ThreeConversationFolder folder;
    openSaved(folder.folder());
    select(QStringLiteral("+1 555-123-4567"), 4);
    QTRY_COMPARE_WITH_TIMEOUT(model->settings().ownerIdentifier, std::string("+15550001111"), kWait);

    model->setSetting(&ExportSettings::ownerIdentifier, "typed");
    select(QStringLiteral("Book Club"), 3);
    select(QStringLiteral("+1 555-123-4567"), 4);
    QTest::qWait(50);
    QCOMPARE(model->settings().ownerIdentifier, std::string("typed"));
  }

  // Expected titles come in list order. Queries with at least three digits also match numbers with
  // punctuation ignored. "5-5" has two digits and appears in no title as typed, so it matches
  // nothing. "55" still matches as plain text, in Alice's number and in the club.
  void search_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("titles");
    const QString alice = QStringLiteral("+1 555-123-4567");
    const QString bob = QStringLiteral("bob@example.com");
    const QString club = QStringLiteral("Book Club");
    QTest::newRow("blanks show all") << QStringLiteral(" \t ") << QStringList{alice, club, bob};
    QTest::newRow("group name, any case") << QStringLiteral("book CLUB") << QStringList{club};
    QTest::newRow("member identifier of a named group") << QStringLiteral("carol@") << QStringList{club};
    QTest::newRow("address part") << QStringLiteral("BOB@EX") << QStringList{bob};
    QTest::newRow("three digits across punctuation") << QStringLiteral("(555) 987") << QStringList{club};
    QTest::newRow("six digits in another punctuation") << QStringLiteral("555-123 4") << QStringList{alice};
    QTest::newRow("two digits never match by number") << QStringLiteral("5-5") << QStringList{};
    QTest::newRow("two digits as typed still match") << QStringLiteral("55") << QStringList{alice, club};
    QTest::newRow("nothing") << QStringLiteral("zzz") << QStringList{};
  }
  // The filter is applied synchronously by setSearchText, so the list can be read straight away.
  void search() {
    QFETCH(QString, query);
    QFETCH(QStringList, titles);
    ThreeConversationFolder folder;
    openSaved(folder.folder());
    model->setSearchText(query);
    QStringList found;
    for (const Conversation& conversation : model->filteredConversations()) found << model->title(conversation);
    QCOMPARE(found, titles);
  }

  // Contact names are keyed by digits. The club has its own name, so Dana, one of its members,
  // finds nothing; Alice's one-to-one conversation has no group name, so her contact name matches.
  void aGroupNameHidesItsMembersContactNames() {
    ThreeConversationFolder folder;
    openSaved(folder.folder());
    model->setContactNames({{"5559876543", "Dana"}, {"5551234567", "Alice"}});
    model->setSearchText(QStringLiteral("dana"));
    QVERIFY(model->filteredConversations().empty());
    model->setSearchText(QStringLiteral("alice"));
    QCOMPARE(model->filteredConversations().size(), 1u);
  }

  // Three messages are listed, but the third has an attributedBody the loader cannot decode. The
  // full load after selecting (its range is off) yields 2 and corrects the count from 3 to 2. A
  // range of one day then loads only "one", and the count stays at 2.
  void aFullLoadCorrectsTheListCountAndARangedOneNever() {
    FixtureFolder fixture;
    auto& db = fixture.db;
    db.add(HandleRow{.rowID = 1, .id = "+15551234567"});
    db.add(ChatRow{.rowID = 1, .identifier = "+15551234567", .handleIDs = {1}});
    db.add(MessageRow{.rowID = 1, .text = "one", .handleID = 1, .date = fixture.date(0), .chatIDs = {1}});
    db.add(MessageRow{.rowID = 2, .text = "two", .handleID = 1, .date = fixture.date(86400), .chatIDs = {1}});
    // Counted by the listing, but with no text the loader can decode.
    db.add(MessageRow{.rowID = 3,
                      .attributedBody = std::string("\x01\x02garbage"),
                      .handleID = 1,
                      .date = fixture.date(2 * 86400),
                      .chatIDs = {1}});
    fixture.close();
    openSaved(qstring(fixture.folder()));
    QCOMPARE(model->conversations().at(0).messageCount, 3);

    // A ranged load of the first day never touches the list.
    model->setSelectedID(model->conversations().at(0).id);
    QTRY_COMPARE_WITH_TIMEOUT(model->selectedMessages().size(), 2u, kWait);
    ExportSettings firstDay = model->settings();
    firstDay.rangeEnd = firstDay.rangeStart;
    firstDay.limitDates = true;
    model->setSettings(firstDay);
    QTRY_COMPARE_WITH_TIMEOUT(model->selectedMessages().size(), 1u, kWait);
    QCOMPARE(model->selectedConversation()->messageCount, 2);
  }

  // The range switched on before selecting is switched off by the selection, so this load is a
  // full one. It corrects the listed count from 2 to 1 and reports the undecodable row as skipped.
  void aFullLoadBeforeAnyCorrectionSetsTheCount() {
    FixtureFolder fixture;
    auto& db = fixture.db;
    db.add(HandleRow{.rowID = 1, .id = "+15551234567"});
    db.add(ChatRow{.rowID = 1, .identifier = "+15551234567", .handleIDs = {1}});
    db.add(MessageRow{.rowID = 1, .text = "one", .handleID = 1, .date = fixture.date(0), .chatIDs = {1}});
    db.add(MessageRow{.rowID = 2,
                      .attributedBody = std::string("\x01\x02garbage"),
                      .handleID = 1,
                      .date = fixture.date(86400),
                      .chatIDs = {1}});
    fixture.close();
    openSaved(qstring(fixture.folder()));
    model->setSetting(&ExportSettings::limitDates, true);
    model->setSelectedID(model->conversations().at(0).id);  // switches the range off
    QTRY_COMPARE_WITH_TIMEOUT(model->conversations().at(0).messageCount, 1, kWait);
    QCOMPARE(model->skippedRows(), 1);
  }

  // The range is widened to whole days and is not moved by the export time zone setting (Tokyo
  // here). For example, a start of 1705338000 widens to 1705294800, which is 43200 seconds
  // earlier, and an end of 1705424400 widens to 1705467599. So "before", one second early, and
  // "after", half a second late, fall outside.
  void theRangeFollowsTheComputersDays() {
    FixtureFolder fixture;
    auto& db = fixture.db;
    db.add(HandleRow{.rowID = 1, .id = "+15551234567"});
    db.add(ChatRow{.rowID = 1, .identifier = "+15551234567", .handleIDs = {1}});
    // Adds nanoseconds to the stored date, so a message can sit a fraction of a second past the
    // last whole second of the range.
    const auto nanos = [](std::int64_t unixSeconds, std::int64_t extraNanos) {
      return fixtures::appleNanos(unixSeconds) + extraNanos;
    };
    // Midnight of 2024-01-15 in New York is 05:00 UTC; the end of 2024-01-16
    // there is 04:59:59 UTC on the 17th.
    db.add(MessageRow{.rowID = 1, .text = "before", .handleID = 1, .date = nanos(1705294799, 0), .chatIDs = {1}});
    db.add(MessageRow{.rowID = 2, .text = "first", .handleID = 1, .date = nanos(1705294800 + 3600, 0), .chatIDs = {1}});
    db.add(MessageRow{.rowID = 3, .text = "last", .handleID = 1, .date = nanos(1705467599, 0), .chatIDs = {1}});
    db.add(
        MessageRow{.rowID = 4, .text = "after", .handleID = 1, .date = nanos(1705467599, 500000000), .chatIDs = {1}});
    fixture.close();
    openSaved(qstring(fixture.folder()));
    model->setSelectedID(model->conversations().at(0).id);
    QTRY_COMPARE_WITH_TIMEOUT(model->selectedMessages().size(), 4u, kWait);
    ExportSettings ranged = model->settings();
    ranged.timeZoneID = "Asia/Tokyo";
    ranged.rangeStart = 1705338000.0 - kReferenceDateUnixOffset;  // 2024-01-15 12:00 New York
    ranged.rangeEnd = 1705424400.0 - kReferenceDateUnixOffset;    // 2024-01-16 12:00 New York
    ranged.limitDates = true;
    model->setSettings(ranged);
    QTRY_COMPARE_WITH_TIMEOUT(model->selectedMessages().size(), 2u, kWait);
    QCOMPARE(model->selectedMessages().front().text, std::optional<std::string>("first"));
    QCOMPARE(model->selectedMessages().back().text, std::optional<std::string>("last"));
    const ExportOptions options = model->options();
    QCOMPARE(*options.rangeStart, 1705294800.0 - kReferenceDateUnixOffset);
    QCOMPARE(*options.rangeEnd, 1705467599.0 - kReferenceDateUnixOffset);
  }

  // Case title and Bates prefix are trimmed, but the owner name is kept as typed unless it is all
  // blanks, which gives "Me". A negative Bates start becomes 0, so number 0 is "DEF000000". An
  // unknown zone falls back to the first common zone. options() gives equal values on each call.
  void optionsFromTheSettings() {
    ExportSettings typed = model->settings();
    typed.caseTitle = "  Smith v. Smith\t";
    typed.ownerName = "  Pat ";
    typed.batesPrefix = " DEF ";
    typed.batesStart = -4;
    typed.timeZoneID = "Not/AZone";
    model->setSettings(typed);
    ExportOptions options = model->options();
    QCOMPARE(options.caseTitle, std::string("Smith v. Smith"));
    QCOMPARE(options.ownerName, std::string("  Pat "));
    QCOMPARE(options.batesPrefix, std::string("DEF"));
    QCOMPARE(options.batesStart, 0);
    QCOMPARE(options.timeZone, std::string("America/New_York"));
    QCOMPARE(options.batesNumber(0), std::string("DEF000000"));
    model->setSetting(&ExportSettings::ownerName, " \t");
    QCOMPARE(model->options().ownerName, std::string("Me"));
    QCOMPARE(model->options(), model->options());
    QCOMPARE(AppModel::commonTimeZones().front(), std::string("America/New_York"));
    QCOMPARE(AppModel::commonTimeZones().size(), 10u);
  }

  // A 40 ms debounce: five changes in a row start a single rendering. That shows as
  // isRenderingPreview going true then false, plus one stored PDF. The 150 ms wait outlasts the
  // delay, so a second rendering would have shown up.
  void fiveQuickChangesRenderOnce() {
    LongConversationFolder folder(20);
    makeModel(40);
    openSaved(folder.folder());
    model->setSelectedID(model->conversations().at(0).id);
    QTRY_VERIFY_WITH_TIMEOUT(model->previewPDF().has_value(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!model->isRenderingPreview(), kWait);
    QSignalSpy rendered(model.get(), &AppModel::previewPDFChanged);
    QSignalSpy started(model.get(), &AppModel::isRenderingPreviewChanged);
    for (int i = 0; i < 5; ++i) model->setSetting(&ExportSettings::caseTitle, "Case " + std::to_string(i));
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 2, kWait);  // true, then false
    QTest::qWait(150);
    QCOMPARE(started.count(), 2);
    QCOMPARE(rendered.count(), 1);
  }

  // What each change of the settings asks for, starting with the date range
  // off or on: a reload for the range switch, and for a day moved while it is
  // on; a new preview for any other change but the split size; one of each at
  // the most for a burst of changes.
  void settingsChangesReact_data() {
    // Each row holds whether the range is on before the change, the change itself, and whether it
    // must cause a reload and a redraw.
    QTest::addColumn<bool>("rangeOn");
    QTest::addColumn<SettingsChange>("change");
    QTest::addColumn<bool>("reloads");
    QTest::addColumn<bool>("redraws");
    // The SettingsChange is moved into the row, since it is a std::function.
    const auto row = [](const char* name, bool rangeOn, SettingsChange change, bool reloads, bool redraws) {
      QTest::newRow(name) << rangeOn << std::move(change) << reloads << redraws;
    };
    // Reads the day when the row runs, so the move is relative to the range the selection preset.
    const auto moved = [](Instant ExportSettings::*day, Instant by) -> SettingsChange {
      return [day, by](AppModel& model) { model.setSetting(day, model.settings().*day + by); };
    };
    row("case title", false, setTo(&ExportSettings::caseTitle, "Smith v. Smith"), false, true);
    row("exhibit", false, setTo(&ExportSettings::exhibitLabel, "Exhibit A"), false, true);
    row("owner name", false, setTo(&ExportSettings::ownerName, "Pat"), false, true);
    row("owner number", false, setTo(&ExportSettings::ownerIdentifier, "+15550002222"), false, true);
    row("Bates prefix", false, setTo(&ExportSettings::batesPrefix, "DEF"), false, true);
    row("Bates start", false, setTo<std::int64_t>(&ExportSettings::batesStart, 7), false, true);
    row("photos", false, setTo(&ExportSettings::includeImages, false), false, true);
    row("receipts", false, setTo(&ExportSettings::showReceipts, true), false, true);
    row("recently deleted left out", false, setTo(&ExportSettings::includeRecentlyDeleted, false), false, true);
    row("paper", false, setTo(&ExportSettings::paperSize, ExportOptions::PaperSize::a4), false, true);
    row("time zone", false, setTo(&ExportSettings::timeZoneID, "Europe/London"), false, true);
    row("split size", false, setTo<std::optional<std::int64_t>>(&ExportSettings::maxPDFBytes, 35'000'000), false,
        false);
    row("declaration", false, setTo(&ExportSettings::writeDeclaration, false), false, false);
    row("RSMF file", false, setTo(&ExportSettings::writeRSMF, true), false, false);
    row("range switched on", false, setTo(&ExportSettings::limitDates, true), true, true);
    row("range switched off", true, setTo(&ExportSettings::limitDates, false), true, true);
    row("first day moved, range on", true, moved(&ExportSettings::rangeStart, 86400), true, true);
    row("last day moved, range on", true, moved(&ExportSettings::rangeEnd, -86400), true, true);
    // With the range off, moving a day changes no load and no rendering.
    row("day moved, range off", false, moved(&ExportSettings::rangeStart, 86400), false, false);
    // Both calls happen in one turn of the event loop and end on the starting value, so nothing is
    // asked.
    row(
        "changed and changed back", false,
        [](AppModel& model) {
          model.setSetting(&ExportSettings::caseTitle, "Smith v. Smith");
          model.setSetting(&ExportSettings::caseTitle, "");
        },
        false, false);
    // Changes made one after the other in one turn of the event loop ask once.
    row(
        "a burst", false,
        [](AppModel& model) {
          model.setSetting(&ExportSettings::limitDates, true);
          model.setSetting(&ExportSettings::rangeStart, model.settings().rangeStart + 86400);
          model.setSetting(&ExportSettings::caseTitle, "Smith v. Smith");
          model.setSetting(&ExportSettings::paperSize, ExportOptions::PaperSize::a4);
        },
        true, true);
  }
  // Each row starts from a finished preview of Alice's four messages. When the row needs the range
  // on, switching it on causes its own reload and rendering first, which are waited out and then
  // cleared from the spies.
  void settingsChangesReact() {
    QFETCH(bool, rangeOn);
    QFETCH(SettingsChange, change);
    QFETCH(bool, reloads);
    QFETCH(bool, redraws);
    ThreeConversationFolder folder;
    openSaved(folder.folder());
    select(QStringLiteral("+1 555-123-4567"), 4);
    QTRY_VERIFY_WITH_TIMEOUT(model->previewPDF() && !model->isRenderingPreview(), kWait);
    QSignalSpy loads(model.get(), &AppModel::selectedMessagesChanged);
    QSignalSpy renderings(model.get(), &AppModel::isRenderingPreviewChanged);
    if (rangeOn) {
      model->setSetting(&ExportSettings::limitDates, true);
      QTRY_COMPARE_WITH_TIMEOUT(renderings.count(), 2, kWait);
      loads.clear();
      renderings.clear();
    }
    change(*model);
    // A rendering shows as two isRenderingPreviewChanged signals: started, then finished.
    if (redraws) QTRY_COMPARE_WITH_TIMEOUT(renderings.count(), 2, kWait);  // started and finished
    // The 100 ms wait gives a late reload or rendering time to show up before the counts are
    // compared.
    QTest::qWait(100);
    QCOMPARE(loads.count(), reloads ? 1 : 0);
    QCOMPARE(renderings.count(), redraws ? 2 : 0);
  }

  // Nothing is asked of a new model, and a selection asks once: the range it
  // presets (switched off, the conversation's days) asks for no more than its
  // own load and rendering.
  void nothingIsAskedUnasked() {
    // The spies are attached before opening, so anything the opening asks for is counted too.
    ThreeConversationFolder folder;
    QSignalSpy loads(model.get(), &AppModel::selectedMessagesChanged);
    QSignalSpy renderings(model.get(), &AppModel::isRenderingPreviewChanged);
    QSignalSpy settings(model.get(), &AppModel::settingsChanged);
    openSaved(folder.folder());
    QTest::qWait(50);
    QCOMPARE(settings.count(), 0);
    QCOMPARE(loads.count(), 0);
    // Switching the range on with nothing selected loads nothing. The selection then switches it
    // off again as part of its preset.
    model->setSetting(&ExportSettings::limitDates, true);
    QTest::qWait(20);
    select(QStringLiteral("Book Club"), 3);
    QTRY_VERIFY_WITH_TIMEOUT(model->previewPDF() && !model->isRenderingPreview(), kWait);
    QTest::qWait(100);
    QCOMPARE(loads.count(), 2);  // cleared by the selection, then loaded
    QCOMPARE(renderings.count(), 2);
    QVERIFY(!model->settings().limitDates);
  }

  // A rendering still on its way when another conversation is selected never
  // shows: the next preview is the new conversation's.
  void aPreviewOfTheFormerSelectionIsDropped() {
    // Only one stored preview is expected, and it is Bob's.
    ThreeConversationFolder folder;
    openSaved(folder.folder());
    QSignalSpy stored(model.get(), &AppModel::previewPDFChanged);
    // Bob is selected once the group's rendering is on the worker, before its
    // result can come back (queued behind this call).
    QObject watcher;
    // The queued connection runs the slot in a later turn of the event loop, after the group's
    // rendering has started. The local watcher ends the connection when the test function returns.
    connect(
        model.get(), &AppModel::isRenderingPreviewChanged, &watcher,
        [&] {
          if (model->selectedID() == conversationID(*model, QStringLiteral("Book Club"))) {
            model->setSelectedID(conversationID(*model, QStringLiteral("bob@example.com")));
          }
        },
        Qt::QueuedConnection);
    model->setSelectedID(conversationID(*model, QStringLiteral("Book Club")));
    QTRY_COMPARE_WITH_TIMEOUT(model->selectedMessages().size(), 1u, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(model->previewPDF() && !model->isRenderingPreview(), kWait);
    QTest::qWait(100);
    QCOMPARE(stored.count(), 1);  // bob's only
  }

  // With 300 messages, the letter rendering is still running when the paper changes. Only the a4
  // rendering that follows is stored, as the single previewPDFChanged and the content check show.
  void aSupersededRenderingIsDropped() {
    LongConversationFolder folder(300);
    openSaved(folder.folder());
    model->setSelectedID(model->conversations().at(0).id);
    QTRY_VERIFY_WITH_TIMEOUT(model->isRenderingPreview(), kWait);
    // The first rendering (letter) runs on the worker; a change now supersedes it.
    QSignalSpy stored(model.get(), &AppModel::previewPDFChanged);
    model->setSetting(&ExportSettings::paperSize, ExportOptions::PaperSize::a4);
    QTRY_COMPARE_WITH_TIMEOUT(stored.count(), 1, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!model->isRenderingPreview(), kWait);
    QTest::qWait(100);
    QCOMPARE(stored.count(), 1);
    QVERIFY(model->previewPDF()->contains("595.28"));
  }

  // The preview stops above 300 messages, yet the exported count still covers every message.
  void previewLimit_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("truncated");
    QTest::newRow("300") << 300 << false;
    QTest::newRow("301") << 301 << true;
  }
  void previewLimit() {
    QFETCH(int, count);
    QFETCH(bool, truncated);
    LongConversationFolder folder(count);
    openSaved(folder.folder());
    model->setSelectedID(model->conversations().at(0).id);
    QTRY_VERIFY_WITH_TIMEOUT(model->previewPDF().has_value(), kWait);
    QCOMPARE(model->previewTruncated(), truncated);
    QCOMPARE(model->exportedMessageCount(), count);
    QVERIFY(model->previewPageCount() >= 2);
  }

  // With nothing selected, a settings change starts no rendering.
  void withoutASelectionNothingRenders() {
    ThreeConversationFolder folder;
    openSaved(folder.folder());
    QSignalSpy started(model.get(), &AppModel::isRenderingPreviewChanged);
    model->setSetting(&ExportSettings::caseTitle, "Smith v. Smith");
    QTest::qWait(50);
    QCOMPARE(started.count(), 0);
  }

  // Two folder answers are queued, one for each export. The folder name takes the conversation's
  // title and the day from the fixed clock. The second export into the same place gets " 2" added,
  // so the first is not overwritten.
  void exportsNameWarnAndNumber() {
    ThreeConversationFolder folder;
    openSaved(folder.folder());
    select(QStringLiteral("+1 555-123-4567"), 4);
    TempDir destination;
    dialogs->folderAnswers.push_back(qstring(destination.path()));
    dialogs->folderAnswers.push_back(qstring(destination.path()));
    model->exportConversation();
    QVERIFY(model->isExporting());
    QTRY_VERIFY_WITH_TIMEOUT(!model->isExporting(), kWait);
    QVERIFY2(!model->exportError(), qPrintable(model->exportError().value_or(QString())));
    const QString name = QStringLiteral("+1 555-123-4567 \u2014 texts 2024-03-05");
    QVERIFY(QFileInfo(qstring(destination / name.toStdString())).isDir());
    QCOMPARE(fileManager->revealed.size(), 1u);
    QCOMPARE(fileManager->revealed.at(0), qstring(destination / name.toStdString() / (name + ".pdf").toStdString()));
    QCOMPARE(*model->exportWarning(),
             QStringLiteral("The PDF was created, but 1 original attachment file(s) could not be read and were not "
                            "copied. See attachments-missing.csv in the export folder. Confirm the files open in "
                            "Messages on the Mac, copy the folder again, then reload and export again."));
    // Requests are checked through back(), the most recent one.
    QCOMPARE(dialogs->folderRequests.back().confirmLabel, QStringLiteral("Export Here"));

    // The warning is cleared before the second export.
    model->setExportWarning(std::nullopt);
    model->exportConversation();
    QTRY_VERIFY_WITH_TIMEOUT(!model->isExporting(), kWait);
    QVERIFY(QFileInfo(qstring(destination / (name + " 2").toStdString())).isDir());
  }

  // Without loaded messages no dialog opens. Once Bob is loaded, the empty answer queue cancels
  // quietly. An unwritable destination gives a non-empty error, with no folder revealed and no
  // warning.
  void aCancelledOrImpossibleExportIsQuietOrSaysWhy() {
    ThreeConversationFolder folder;
    openSaved(folder.folder());
    model->exportConversation();  // nothing loaded: no dialog
    QVERIFY(dialogs->folderRequests.empty());
    select(QStringLiteral("bob@example.com"), 1);
    model->exportConversation();  // cancelled
    QVERIFY(!model->isExporting());
    QVERIFY(!model->exportError());

    TempDir place;
    dialogs->folderAnswers.push_back(unwritableDestination(place));
    model->exportConversation();
    QTRY_VERIFY_WITH_TIMEOUT(!model->isExporting(), kWait);
    QVERIFY(model->exportError().has_value());
    QVERIFY(!model->exportError()->isEmpty());
    QVERIFY(fileManager->revealed.empty());
    QVERIFY(!model->exportWarning());
  }

  // The split size reaches the export's options, and an export larger than it
  // is written as parts that each keep within it.
  void splitSizeReachesTheExport() {
    // Setting the same split size twice emits settingsChanged once, and std::nullopt clears it
    // again.
    QVERIFY(!model->options().maxPDFBytes);
    QSignalSpy changed(model.get(), &AppModel::settingsChanged);
    model->setSetting(&ExportSettings::maxPDFBytes, 25'000'000);
    model->setSetting(&ExportSettings::maxPDFBytes, 25'000'000);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model->options().maxPDFBytes, std::optional<std::int64_t>(25'000'000));
    model->setSetting(&ExportSettings::maxPDFBytes, std::nullopt);
    QVERIFY(!model->options().maxPDFBytes);

    LongConversationFolder folder(400);
    openSaved(folder.folder());
    QCOMPARE(model->conversations().size(), 1u);
    model->setSelectedID(model->conversations().front().id);
    QTRY_COMPARE_WITH_TIMEOUT(model->selectedMessages().size(), 400u, kWait);
    TempDir destination;
    dialogs->folderAnswers.push_back(qstring(destination.path()));
    model->exportConversation();
    QTRY_VERIFY_WITH_TIMEOUT(!model->isExporting(), kWait);
    QVERIFY2(!model->exportError(), qPrintable(model->exportError().value_or(QString())));
    QVERIFY(model->lastExport());
    const QStringList whole = pdfsIn(model->lastExport()->folder);
    QCOMPARE(whole.size(), 1);
    const qint64 wholeSize = QFileInfo(QDir(model->lastExport()->folder).filePath(whole.front())).size();

    // The whole file carries the structure tree, which parts leave out, so a
    // limit well below its size can still hold every page in one part.
    const std::int64_t limit = wholeSize / 4;
    model->setSetting(&ExportSettings::maxPDFBytes, limit);
    dialogs->folderAnswers.push_back(qstring(destination.path()));
    model->exportConversation();
    QTRY_VERIFY_WITH_TIMEOUT(!model->isExporting(), kWait);
    QVERIFY2(!model->exportError(), qPrintable(model->exportError().value_or(QString())));
    const QStringList parts = pdfsIn(model->lastExport()->folder);
    QVERIFY2(parts.size() >= 2, qPrintable(parts.join(u'|')));
    for (const QString& part : parts) {
      QVERIFY2(part.contains(QStringLiteral(" (part ")), qPrintable(part));
      QVERIFY(QFileInfo(QDir(model->lastExport()->folder).filePath(part)).size() <= limit);
    }
  }

  // The RSMF switch reaches the export's options and the export: the folder
  // then holds the RSMF file, written in its own stage before the report.
  void rsmfSettingReachesTheExport() {
    using Stage = ExportBundle::WriteProgress::Stage;
    QVERIFY(!model->options().writeRSMF);
    model->setSetting(&ExportSettings::writeRSMF, true);
    QVERIFY(model->settings().writeRSMF);
    QVERIFY(model->options().writeRSMF);

    LongConversationFolder folder(40);
    openSaved(folder.folder());
    model->setSelectedID(model->conversations().front().id);
    QTRY_COMPARE_WITH_TIMEOUT(model->selectedMessages().size(), 40u, kWait);
    QVERIFY(model->settings().writeRSMF);  // kept through opening and selecting
    std::vector<Stage> stages;
    connect(model.get(), &AppModel::exportProgressChanged, this, [&] {
      if (model->exportProgress() && (stages.empty() || stages.back() != model->exportProgress()->stage))
        stages.push_back(model->exportProgress()->stage);
    });
    TempDir destination;
    dialogs->folderAnswers.push_back(qstring(destination.path()));
    model->exportConversation();
    QTRY_VERIFY_WITH_TIMEOUT(!model->isExporting(), kWait);
    QVERIFY2(!model->exportError(), qPrintable(model->exportError().value_or(QString())));
    const QStringList rsmf = QDir(model->lastExport()->folder).entryList({QStringLiteral("*.rsmf")}, QDir::Files);
    QCOMPARE(rsmf.size(), 1);
    QCOMPARE(std::vector<Stage>(stages.end() - 3, stages.end()),
             (std::vector<Stage>{Stage::indexing, Stage::packaging, Stage::hashing}));
  }

  // While an export is written the model holds where it stands: laying out
  // from the start, then each stage in turn, the pages drawn rising to the
  // whole; nothing once it is done.
  void exportProgressGoesThroughTheStages() {
    using Stage = ExportBundle::WriteProgress::Stage;
    LongConversationFolder folder(400);
    openSaved(folder.folder());
    model->setSelectedID(model->conversations().front().id);
    QTRY_COMPARE_WITH_TIMEOUT(model->selectedMessages().size(), 400u, kWait);
    std::vector<ExportBundle::WriteProgress> seen;
    connect(model.get(), &AppModel::exportProgressChanged, this, [&] {
      if (model->exportProgress()) seen.push_back(*model->exportProgress());
    });
    TempDir destination;
    dialogs->folderAnswers.push_back(qstring(destination.path()));
    model->exportConversation();
    QCOMPARE(model->exportProgress(), (ExportBundle::WriteProgress{Stage::layingOut, 0, 400}));
    QTRY_VERIFY_WITH_TIMEOUT(!model->isExporting(), kWait);
    QVERIFY2(!model->exportError(), qPrintable(model->exportError().value_or(QString())));
    QVERIFY(!model->exportProgress());

    std::vector<Stage> stages;
    std::size_t lastDrawn = 0;
    for (std::size_t k = 0; k < seen.size(); ++k) {
      if (stages.empty() || stages.back() != seen[k].stage) stages.push_back(seen[k].stage);
      if (k > 0 && seen[k].stage == seen[k - 1].stage) QVERIFY(seen[k].done >= seen[k - 1].done);
      if (seen[k].stage == Stage::drawing) lastDrawn = seen[k].done;
    }
    QCOMPARE(stages,
             (std::vector<Stage>{Stage::layingOut, Stage::drawing, Stage::copying, Stage::indexing, Stage::hashing}));
    const auto drawnReports =
        std::count_if(seen.begin(), seen.end(), [](const auto& progress) { return progress.stage == Stage::drawing; });
    QVERIFY(drawnReports > 2);
    QVERIFY(lastDrawn > 2);
    QCOMPARE(seen.back().done, seen.back().total);
  }

  // Asked to stop once the PDF is being drawn, the export fails with the stop
  // as its reason and is left unfinished. (What it wrote by then depends on
  // how far the writer got; the writer's own tests pin that down.)
  void aStopWhileExportingEndsItUnfinished() {
    // Stopping when the first drawing progress arrives fails the export with the stop message. No
    // progress is left, nothing is revealed, and no verification.txt exists anywhere under the
    // destination.
    LongConversationFolder folder(400);
    openSaved(folder.folder());
    model->setSelectedID(model->conversations().front().id);
    QTRY_COMPARE_WITH_TIMEOUT(model->selectedMessages().size(), 400u, kWait);
    connect(model.get(), &AppModel::exportProgressChanged, this, [&] {
      const auto& progress = model->exportProgress();
      if (progress && progress->stage == ExportBundle::WriteProgress::Stage::drawing) model->stopExport();
    });
    TempDir destination;
    dialogs->folderAnswers.push_back(qstring(destination.path()));
    model->exportConversation();
    QTRY_VERIFY_WITH_TIMEOUT(!model->isExporting(), kWait);
    QCOMPARE(model->exportError(), std::optional(QStringLiteral("The export was stopped before it was complete.")));
    QVERIFY(!model->exportProgress());
    QVERIFY(fileManager->revealed.empty());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(destination.path())) {
      QVERIFY2(entry.path().filename() != "verification.txt", entry.path().c_str());
    }
  }

  // After an export the model keeps its folder and the digest of its report;
  // a failed export leaves none behind.
  void anExportKeepsItsReportDigest() {
    // The export folder is created directly inside the chosen destination. The kept digest is the
    // SHA-256 of its verification.txt. A later failed export clears lastExport.
    ThreeConversationFolder folder;
    openSaved(folder.folder());
    select(QStringLiteral("bob@example.com"), 1);
    QVERIFY(!model->lastExport());
    TempDir destination;
    dialogs->folderAnswers.push_back(qstring(destination.path()));
    model->exportConversation();
    QTRY_VERIFY_WITH_TIMEOUT(!model->isExporting(), kWait);
    QVERIFY(model->lastExport());
    const QString written = model->lastExport()->folder;
    QCOMPARE(QFileInfo(written).absolutePath(), QFileInfo(qstring(destination.path())).absoluteFilePath());
    const QString digest = sha256Of(QDir(written).filePath(QStringLiteral("verification.txt")));
    QCOMPARE(digest.size(), 64);
    QCOMPARE(model->lastExport()->reportSHA256, digest);

    TempDir place;
    dialogs->folderAnswers.push_back(unwritableDestination(place));
    model->exportConversation();
    QTRY_VERIFY_WITH_TIMEOUT(!model->isExporting(), kWait);
    QVERIFY(model->exportError());
    QVERIFY(!model->lastExport());
  }

  // Checking an export: untouched, then after each kind of tampering.
  void verifyingAnExportFindsEachChange() {
    ThreeConversationFolder folder;
    openSaved(folder.folder());
    select(QStringLiteral("bob@example.com"), 1);
    TempDir destination;
    dialogs->folderAnswers.push_back(qstring(destination.path()));
    model->exportConversation();
    QTRY_VERIFY_WITH_TIMEOUT(!model->isExporting(), kWait);
    QVERIFY(model->lastExport());
    const QDir written(model->lastExport()->folder);

    // Queues the folder as the dialog's answer, then waits for a finished check. It returns an
    // empty ExportCheck if none arrives within kWait.
    auto check = [&]() -> ExportCheck {
      dialogs->folderAnswers.push_back(written.absolutePath());
      model->verifyExport();
      if (!QTest::qWaitFor([&] { return !model->isVerifying() && model->exportCheck(); }, kWait)) return {};
      return *model->exportCheck();
    };
    // Finds the status of one listed file by its name; a name not listed gives std::nullopt.
    auto statusOf = [](const ExportCheck& found,
                       const QString& name) -> std::optional<ExportBundle::FileCheck::Status> {
      for (const ExportBundle::FileCheck& file : found.verification->files) {
        if (QString::fromStdString(file.file) == name) return file.status;
      }
      return std::nullopt;
    };

    ExportCheck untouched = check();
    QCOMPARE(dialogs->folderRequests.back().title, QStringLiteral("Choose an export to verify"));
    QCOMPARE(dialogs->folderRequests.back().confirmLabel, QStringLiteral("Verify"));
    QCOMPARE(untouched.folder, written.absolutePath());
    QVERIFY2(untouched.verification, qPrintable(untouched.error));
    QVERIFY(untouched.verification->ok);
    QCOMPARE(QString::fromStdString(untouched.verification->reportSHA256), model->lastExport()->reportSHA256);
    QVERIFY(QString::fromStdString(ExportBundle::describe(*untouched.verification))
                .startsWith(QStringLiteral("Every file listed in verification.txt matches it (")));

    // Checking the same folder again reports again, though nothing differs.
    QSignalSpy reported(model.get(), &AppModel::exportCheckChanged);
    QVERIFY(check().verification);
    QVERIFY(reported.count() >= 1);

    // One changed byte.
    QFile csv(written.filePath(QStringLiteral("messages.csv")));
    QVERIFY(csv.open(QIODevice::ReadWrite));
    QByteArray bytes = csv.readAll();
    QVERIFY(!bytes.isEmpty());
    // Flips the lowest bit of the middle byte; for a 100-byte file that is byte 50. The size stays
    // the same, so only a content comparison can catch it.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    QVERIFY(csv.seek(0));
    QCOMPARE(csv.write(bytes), bytes.size());
    csv.close();
    ExportCheck changed = check();
    QVERIFY(changed.verification);
    QVERIFY(!changed.verification->ok);
    QCOMPARE(statusOf(changed, QStringLiteral("messages.csv")), ExportBundle::FileCheck::Status::changed);

    // An added file, then a removed one.
    QFile extra(written.filePath(QStringLiteral("added.txt")));
    QVERIFY(extra.open(QIODevice::WriteOnly));
    extra.close();
    ExportCheck added = check();
    // An empty file the report does not list comes back as unlisted.
    QCOMPARE(added.verification->unlisted, std::vector<std::string>{"added.txt"});
    QVERIFY(QFile::remove(written.filePath(QStringLiteral("messages.csv"))));
    ExportCheck removed = check();
    QCOMPARE(statusOf(removed, QStringLiteral("messages.csv")), ExportBundle::FileCheck::Status::missing);

    // A report cut short cannot be read: the check says why, and changes nothing.
    QFile report(written.filePath(QStringLiteral("verification.txt")));
    // Halving the report makes it unreadable. The file listing taken before the check shows that
    // the check writes and removes nothing.
    QVERIFY(report.resize(report.size() / 2));
    const QStringList before = written.entryList(QDir::Files, QDir::Name);
    ExportCheck unreadable = check();
    QVERIFY(!unreadable.verification);
    QVERIFY(!unreadable.error.isEmpty());
    QCOMPARE(written.entryList(QDir::Files, QDir::Name), before);

    // A cancelled dialog checks nothing.
    const std::size_t asked = dialogs->folderRequests.size();
    model->verifyExport();
    QCOMPARE(dialogs->folderRequests.size(), asked + 1);
    QVERIFY(!model->isVerifying());
  }

  // A check still running when the model goes delivers nowhere.
  void aCheckOutlivingTheModelIsDropped() {
    // Given a path, verifyExport skips the dialog. The model is destroyed mid-check; waitForDone
    // lets the check finish, and processEvents delivers anything it queued, which must reach no
    // destroyed model.
    TempDir empty;
    model->verifyExport(qstring(empty.path()));
    QVERIFY(model->isVerifying());
    model.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QVERIFY(!model);
  }
};

// Runs the tests with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(AppModelTest)
#include "AppModel_test.moc"
