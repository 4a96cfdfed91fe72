/*
 * Backs the header's test doubles and fixtures. The fake dialogs record each request, then answer
 * from a queue the test fills beforehand. The settings helpers all go through
 * app::applicationSettings(), so isolateSettings() must run before storeContactsSource() or
 * savedMessagesFolder() for them to touch the test store. The two folder classes fill a
 * FixtureFolder database with handles, chats and messages, and close it in the constructor.
 */
#include "AppTestSupport.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include "platform/ContactsService.h"
#include "platform/FolderAccess.h"
#include "platform/Settings.h"

namespace quorvel::testing {

namespace {

// Pops one entry per call; an empty queue and a nullopt entry both mean "cancelled", but only the
// entry is consumed, e.g. {"/a", nullopt} answers "/a", then nullopt, then nullopt for good.
std::optional<QString> takeAnswer(std::deque<std::optional<QString>>& answers) {
  if (answers.empty()) return std::nullopt;
  // The answer is read before pop_front(), which destroys the front entry.
  const bool given = answers.front().has_value();
  const QString answer = given ? *answers.front() : QString();
  answers.pop_front();
  if (!given) return std::nullopt;
  return answer;
}

}  // namespace

// The request is kept even when the answer is a cancel, so tests can check what was asked.
std::optional<QString> FakeDialogs::chooseFolder(const app::FolderDialogRequest& request) {
  folderRequests.push_back(request);
  return takeAnswer(folderAnswers);
}

std::optional<QString> FakeDialogs::chooseFile(const app::FileDialogRequest& request) {
  fileRequests.push_back(request);
  return takeAnswer(fileAnswers);
}

void isolateSettings() {
  // Test mode comes first and the path override second, so the clear below empties the isolated
  // store and not the user's.
  QStandardPaths::setTestModeEnabled(true);
  // The test mode alone puts every test program's settings in one shared
  // folder, so programs run side by side would overwrite each other's saved
  // folder; CTest names a folder of each program's own.
  if (const QString own = qEnvironmentVariable("QUORVEL_TEST_SETTINGS"); !own.isEmpty()) {
    // Only when the variable is set and not empty; otherwise the shared test-mode folder is used.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, own);
  }
  QSettings settings = app::applicationSettings();
  settings.clear();
  // sync() writes the emptied settings out, so a value saved by an earlier run cannot come back.
  settings.sync();
}

QString qstring(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

QString savedMessagesFolder() { return app::applicationSettings().value(app::FolderAccess::kGrantKey).toString(); }

void storeContactsSource(const QString& source) {
  QSettings settings = app::applicationSettings();
  settings.setValue(app::ContactsService::kSourceKey, source);
}

QString writeFile(const TempDir& dir, const char* name, const QByteArray& bytes) {
  const QString path = qstring(dir / name);
  QFile file(path);
  // If the file cannot be opened, nothing is written, but the path is still answered.
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
  return path;
}

// An empty regular file named "file": a folder cannot be created below it.
QString unwritableDestination(const TempDir& place) { return writeFile(place, "file", {}); }

int snapshotFolderCount(const QString& temporaryFolder) {
  // Only directories count, and the "Quorvel-" prefix must match case-sensitively.
  return int(QDir(temporaryFolder).entryList({QStringLiteral("Quorvel-*")}, QDir::Dirs | QDir::CaseSensitive).size());
}

ThreeConversationFolder::ThreeConversationFolder() {
  auto& db = fixture.db;
  // Handle row ids are what chats' handleIDs and messages' handleID refer to: handle 1 is the
  // first conversation, handles 3 and 4 the group.
  db.add(HandleRow{.rowID = 1, .id = "+15551234567"});
  db.add(HandleRow{.rowID = 2, .id = "bob@example.com"});
  db.add(HandleRow{.rowID = 3, .id = "+15559876543"});
  db.add(HandleRow{.rowID = 4, .id = "carol@example.com"});
  db.add(ChatRow{.rowID = 1, .identifier = "+15551234567", .handleIDs = {1}});
  db.add(ChatRow{.rowID = 2, .identifier = "bob@example.com", .handleIDs = {2}});
  db.add(ChatRow{.rowID = 3, .identifier = "chat1000", .displayName = "Book Club", .style = 43, .handleIDs = {3, 4}});
  // Dates are second offsets from the fixture's base, so 86400 and 2 * 86400 fall on the next two
  // days and -86400 on the day before.
  db.add(MessageRow{.rowID = 1,
                    .text = "Hi Alice",
                    .handleID = 1,
                    .date = fixture.date(0),
                    .isFromMe = true,
                    .destinationCallerID = "+15550001111",
                    .chatIDs = {1}});
  db.add(MessageRow{.rowID = 2, .text = "Hello", .handleID = 1, .date = fixture.date(60), .chatIDs = {1}});
  db.add(MessageRow{.rowID = 3, .text = "Photo", .handleID = 1, .date = fixture.date(86400), .chatIDs = {1}});
  // No file is written for this attachment, so its filename points at nothing.
  db.add(AttachmentRow{.rowID = 1,
                       .filename = "~/Library/Messages/Attachments/aa/01/gone.jpg",
                       .transferName = "gone.jpg",
                       .mimeType = "image/jpeg",
                       .messageIDs = {3}});
  db.add(MessageRow{.rowID = 4, .text = "Bye", .handleID = 1, .date = fixture.date(2 * 86400), .chatIDs = {1}});
  db.add(MessageRow{.rowID = 5, .text = "Hi Bob", .handleID = 2, .date = fixture.date(-86400), .chatIDs = {2}});
  db.add(MessageRow{.rowID = 6, .text = "Welcome", .handleID = 3, .date = fixture.date(3600), .chatIDs = {3}});
  db.add(MessageRow{.rowID = 7, .text = "Thanks", .handleID = 4, .date = fixture.date(7200), .chatIDs = {3}});
  // handleID 0 with isFromMe marks the group message sent by the owner.
  db.add(MessageRow{
      .rowID = 8, .text = "See you", .handleID = 0, .date = fixture.date(9000), .isFromMe = true, .chatIDs = {3}});
  fixture.close();
}

LongConversationFolder::LongConversationFolder(int count) {
  auto& db = fixture.db;
  db.add(HandleRow{.rowID = 1, .id = "+15551234567"});
  db.add(ChatRow{.rowID = 1, .identifier = "+15551234567", .handleIDs = {1}});
  // All rows go in one transaction between begin() and commit(); message i is dated 60 * i seconds
  // and even ones are sent, e.g. count 3 gives 60, 120 and 180 with message 2 sent.
  db.begin();
  for (int i = 1; i <= count; ++i) {
    db.add(MessageRow{.rowID = i,
                      .text = "Message " + std::to_string(i),
                      .handleID = 1,
                      .date = fixture.date(60 * i),
                      .isFromMe = i % 2 == 0,
                      .chatIDs = {1}});
  }
  db.commit();
  fixture.close();
}

}  // namespace quorvel::testing
