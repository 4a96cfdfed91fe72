// The contacts file as the permission: its states, and what choosing one does.
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "AddressBookWriter.h"
#include "AppTestSupport.h"
#include "model/AppModel.h"
#include "platform/ContactsService.h"
#include "platform/Settings.h"

using namespace quorvel;
using namespace quorvel::app;
using namespace quorvel::testing;

class ContactsServiceTest : public QObject {
  Q_OBJECT

 private slots:
  // Each test gets its own settings store, so a contacts source stored by one test cannot leave
  // the next one authorized or denied.
  void init() { isolateSettings(); }
  // Waits for the library workers that this test's models released before the next test isolates
  // the settings again.
  void cleanup() { LibraryService::waitForReleasedWorkers(); }

  void authorizationFollowsTheStoredFile() {
    TempDir dir;
    // With isolated settings no source is stored yet, so the status starts as notDetermined.
    QCOMPARE(ContactsService::authorizationStatus(), ContactsService::Authorization::notDetermined);
    const QString file = writeFile(dir, "contacts.vcf", "BEGIN:VCARD\r\nEND:VCARD\r\n");
    // The status follows the stored path and the file behind it: stored and present gives
    // authorized, stored but removed gives denied, and nothing stored gives notDetermined.
    storeContactsSource(file);
    QCOMPARE(ContactsService::authorizationStatus(), ContactsService::Authorization::authorized);
    QFile::remove(file);
    QCOMPARE(ContactsService::authorizationStatus(), ContactsService::Authorization::denied);
    // forget drops the stored path itself, so the status goes back to notDetermined even though
    // the file is already gone.
    ContactsService::forget();
    QCOMPARE(ContactsService::authorizationStatus(), ContactsService::Authorization::notDetermined);
  }

  void withoutPermissionNamesAreEmptyAtOnce() {
    bool answered = false;
    QObject context;
    // No source is stored, and answered is checked right after the call without running the event
    // loop, so the empty answer must come synchronously.
    ContactsService::loadNames(&context, [&](ContactsService::NameMap names) {
      answered = true;
      QVERIFY(names.empty());
    });
    QVERIFY(answered);
  }

  // A file that cannot be read stores nothing and says why, in the words of
  // the command line; a cancelled dialog says nothing.
  void aCancelledOrUnreadableChoiceStoresNothing_data() {
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("cancelled") << true << QByteArray() << QString();
    // The size 11 is given explicitly so the bytes after the embedded NUL are kept; without it the
    // array would stop at the NUL.
    QTest::newRow("not a contacts file") << false << QByteArray("hello\0world", 11)
                                         << QStringLiteral("it is neither a vCard file nor a Contacts database.");
    // A two-byte order mark plus eleven characters of two bytes each gives the 24 bytes passed as
    // the size.
    QTest::newRow("UTF-16 vCard") << false
                                  << QByteArray(
                                         "\xFF\xFE"
                                         "B\0E\0G\0I\0N\0:\0V\0C\0A\0R\0D\0",
                                         24)
                                  << QStringLiteral("it is UTF-16 text; export the vCard file as UTF-8.");
  }
  void aCancelledOrUnreadableChoiceStoresNothing() {
    QFETCH(bool, cancel);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    TempDir dir;
    FakeDialogs dialogs;
    QString file;
    // When cancelling, no file answer is queued, so the fake dialog answers with nothing.
    if (!cancel) {
      file = writeFile(dir, "contacts.vcf", bytes);
      dialogs.fileAnswers.push_back(file);
    }
    std::optional<ContactsService::Choice> choice;
    QObject context;
    ContactsService::requestAccess(dialogs, &context, [&](ContactsService::Choice answer) { choice = answer; });
    // The answer may come on a later turn of the event loop, which QTRY_VERIFY keeps running.
    QTRY_VERIFY(choice.has_value());
    QVERIFY(!choice->names);
    // The error joins the prefix, the path and the reason, as in "Cannot read contacts from
    // <path>: it is UTF-16 text; …", and stays empty for a cancel.
    QCOMPARE(choice->error,
             cancel ? QString() : QStringLiteral("Cannot read contacts from ") + file + QStringLiteral(": ") + reason);
    QCOMPARE(dialogs.fileRequests.at(0).title, QStringLiteral("Choose your contacts"));
    // Neither a cancel nor an unreadable file stores a source.
    QCOMPARE(ContactsService::authorizationStatus(), ContactsService::Authorization::notDetermined);
  }

  void aReadableVCardIsStoredAndItsNamesReachTheList() {
    TempDir dir;
    ThreeConversationFolder folder;
    const QString vcard = writeFile(dir, "contacts.vcf",
                                    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Alice Adams\r\nTEL:+1 (555) 123-4567\r\n"
                                    "END:VCARD\r\n");
    FakeDialogs dialogs;
    dialogs.fileAnswers.push_back(vcard);
    AppModel model(Platform{&dialogs, nullptr, 0, currentInstant});
    model.startWithFolder(folder.folder());
    // The contacts are chosen only once the folder has finished loading.
    QTRY_COMPARE_WITH_TIMEOUT(model.phase(), Phase::ready(), 20000);
    QSignalSpy state(&model, &AppModel::contactsAuthorizationChanged);
    model.chooseContacts();
    // The names load in the background; the single card yields exactly one entry.
    QTRY_COMPARE_WITH_TIMEOUT(model.contactNames().size(), 1u, 20000);
    // The whole choice emits a single authorization change.
    QCOMPARE(state.count(), 1);
    QCOMPARE(model.contactsAuthorization(), ContactsService::Authorization::authorized);
    // The stored source is the vCard path itself.
    QCOMPARE(applicationSettings().value(ContactsService::kSourceKey).toString(), vcard);
    QStringList titles;
    // The card writes its number with spaces and brackets, and it must still name one of the
    // fixture's conversations.
    for (const Conversation& conversation : model.conversations()) titles << model.title(conversation);
    QVERIFY2(titles.contains(QStringLiteral("Alice Adams")), qPrintable(titles.join(u'|')));

    // A later opening loads the names by itself, without asking.
    AppModel reopened(Platform{&dialogs, nullptr, 0, currentInstant});
    reopened.startWithFolder(folder.folder());
    QTRY_COMPARE_WITH_TIMEOUT(reopened.phase(), Phase::ready(), 20000);
    // Checked without waiting: the remembered file's names are already in place when the model
    // reports ready.
    QCOMPARE(reopened.contactNames().size(), 1u);
    // The single file request is still the one from the first model, so reopening asked nothing.
    QCOMPARE(dialogs.fileRequests.size(), 1u);
  }

  // The remembered file is read at every opening; one that cannot be read (a
  // hostile database: its records a view) leaves the list shown, without
  // names, and the file still chosen.
  void aRememberedFileThatCannotBeReadStillShowsTheList() {
    TempDir dir;
    ThreeConversationFolder folder;
    // The database file name is what marks this file as a Contacts database rather than a vCard.
    const std::filesystem::path book = dir / "AddressBook-v22.abcddb";
    {
      // The writer is scoped so the database is closed before its path is stored and read.
      fixtures::AddressBookWriter writer(book);
      writer.exec(
          "DROP TABLE ZABCDRECORD; CREATE VIEW ZABCDRECORD AS SELECT 1 AS Z_PK, 'Alice' AS ZFIRSTNAME, NULL AS "
          "ZMIDDLENAME, 'Adams' AS ZLASTNAME, NULL AS ZORGANIZATION");
      writer.addPhone(1, "+1 (555) 123-4567", 0);
    }
    // The path is stored directly, and this model is given no dialogs at all.
    storeContactsSource(qstring(book));
    AppModel model(Platform{nullptr, nullptr, 0, currentInstant});
    model.startWithFolder(folder.folder());
    QTRY_COMPARE_WITH_TIMEOUT(model.phase(), Phase::ready(), 20000);
    QCOMPARE(model.conversations().size(), 3u);
    QVERIFY(model.contactNames().empty());
    // A failed read leaves the stored choice in place, so the status stays authorized.
    QCOMPARE(model.contactsAuthorization(), ContactsService::Authorization::authorized);
  }

  void theTopDatabaseOfACopiedAddressBookStandsForItsFolder() {
    TempDir dir;
    std::filesystem::create_directories(dir / "AddressBook" / "Sources" / "A");
    const QString top = writeFile(dir, "AddressBook/AddressBook-v22.abcddb", "x");
    // A top database whose folder also holds a Sources directory stands for that folder; a lone
    // database stands for itself.
    QCOMPARE(ContactsService::sourceFor(top), qstring(dir / "AddressBook"));
    const QString lone = writeFile(dir, "AddressBook-v22.abcddb", "x");
    QCOMPARE(ContactsService::sourceFor(lone), lone);
  }

  void forgettingClearsTheNamesAndAsksAgain() {
    TempDir dir;
    storeContactsSource(writeFile(dir, "contacts.vcf", "BEGIN:VCARD\r\nEND:VCARD\r\n"));
    AppModel model(Platform{});
    model.setContactNames({{"5551234567", "Alice"}});
    QSignalSpy state(&model, &AppModel::contactsAuthorizationChanged);
    // Forgetting clears the names and the stored source with one authorization change.
    model.forgetContacts();
    QVERIFY(model.contactNames().empty());
    QCOMPARE(state.count(), 1);
    QCOMPARE(model.contactsAuthorization(), ContactsService::Authorization::notDetermined);
  }
};

QTEST_GUILESS_MAIN(ContactsServiceTest)
#include "ContactsService_test.moc"
