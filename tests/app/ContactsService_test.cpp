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
  void init() { isolateSettings(); }
  void cleanup() { LibraryService::waitForReleasedWorkers(); }

  void authorizationFollowsTheStoredFile() {
    TempDir dir;
    QCOMPARE(ContactsService::authorizationStatus(), ContactsService::Authorization::notDetermined);
    const QString file = writeFile(dir, "contacts.vcf", "BEGIN:VCARD\r\nEND:VCARD\r\n");
    storeContactsSource(file);
    QCOMPARE(ContactsService::authorizationStatus(), ContactsService::Authorization::authorized);
    QFile::remove(file);
    QCOMPARE(ContactsService::authorizationStatus(), ContactsService::Authorization::denied);
    ContactsService::forget();
    QCOMPARE(ContactsService::authorizationStatus(), ContactsService::Authorization::notDetermined);
  }

  void withoutPermissionNamesAreEmptyAtOnce() {
    bool answered = false;
    QObject context;
    ContactsService::loadNames(&context, [&](ContactsService::NameMap names) {
      answered = true;
      QVERIFY(names.empty());
    });
    QVERIFY(answered);
  }

  void aCancelledOrUnreadableChoiceStoresNothing_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancelled") << true;
    QTest::newRow("not a contacts file") << false;
  }
  void aCancelledOrUnreadableChoiceStoresNothing() {
    QFETCH(bool, cancel);
    TempDir dir;
    FakeDialogs dialogs;
    if (!cancel) dialogs.fileAnswers.push_back(writeFile(dir, "notes.txt", QByteArray("hello\0world", 11)));
    std::optional<bool> granted;
    QObject context;
    ContactsService::requestAccess(dialogs, &context,
                                   [&](std::optional<ContactsService::NameMap> names) { granted = names.has_value(); });
    QTRY_VERIFY(granted.has_value());
    QVERIFY(!*granted);
    QCOMPARE(dialogs.fileRequests.at(0).title, QStringLiteral("Choose your contacts"));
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
    QTRY_COMPARE_WITH_TIMEOUT(model.phase(), Phase::ready(), 20000);
    QSignalSpy state(&model, &AppModel::contactsAuthorizationChanged);
    model.chooseContacts();
    QTRY_COMPARE_WITH_TIMEOUT(model.contactNames().size(), 1u, 20000);
    QCOMPARE(state.count(), 1);
    QCOMPARE(model.contactsAuthorization(), ContactsService::Authorization::authorized);
    QCOMPARE(applicationSettings().value(ContactsService::kSourceKey).toString(), vcard);
    QStringList titles;
    for (const Conversation& conversation : model.conversations()) titles << model.title(conversation);
    QVERIFY2(titles.contains(QStringLiteral("Alice Adams")), qPrintable(titles.join(u'|')));

    // A later opening loads the names by itself, without asking.
    AppModel reopened(Platform{&dialogs, nullptr, 0, currentInstant});
    reopened.startWithFolder(folder.folder());
    QTRY_COMPARE_WITH_TIMEOUT(reopened.phase(), Phase::ready(), 20000);
    QCOMPARE(reopened.contactNames().size(), 1u);
    QCOMPARE(dialogs.fileRequests.size(), 1u);
  }

  // The remembered file is read at every opening; one that cannot be read (a
  // hostile database: its records a view) leaves the list shown, without
  // names, and the file still chosen.
  void aRememberedFileThatCannotBeReadStillShowsTheList() {
    TempDir dir;
    ThreeConversationFolder folder;
    const std::filesystem::path book = dir / "AddressBook-v22.abcddb";
    {
      fixtures::AddressBookWriter writer(book);
      writer.exec(
          "DROP TABLE ZABCDRECORD; CREATE VIEW ZABCDRECORD AS SELECT 1 AS Z_PK, 'Alice' AS ZFIRSTNAME, NULL AS "
          "ZMIDDLENAME, 'Adams' AS ZLASTNAME, NULL AS ZORGANIZATION");
      writer.addPhone(1, "+1 (555) 123-4567", 0);
    }
    storeContactsSource(qstring(book));
    AppModel model(Platform{nullptr, nullptr, 0, currentInstant});
    model.startWithFolder(folder.folder());
    QTRY_COMPARE_WITH_TIMEOUT(model.phase(), Phase::ready(), 20000);
    QCOMPARE(model.conversations().size(), 3u);
    QVERIFY(model.contactNames().empty());
    QCOMPARE(model.contactsAuthorization(), ContactsService::Authorization::authorized);
  }

  void theTopDatabaseOfACopiedAddressBookStandsForItsFolder() {
    TempDir dir;
    std::filesystem::create_directories(dir / "AddressBook" / "Sources" / "A");
    const QString top = writeFile(dir, "AddressBook/AddressBook-v22.abcddb", "x");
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
    model.forgetContacts();
    QVERIFY(model.contactNames().empty());
    QCOMPARE(state.count(), 1);
    QCOMPARE(model.contactsAuthorization(), ContactsService::Authorization::notDetermined);
  }
};

QTEST_GUILESS_MAIN(ContactsServiceTest)
#include "ContactsService_test.moc"
