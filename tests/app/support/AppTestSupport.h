// Test doubles for the application's platform edge, and a small Messages folder
// to open: dialogs answer from a queue, the file manager records what it was
// asked to show, and settings are kept apart from the user's own.
#pragma once

#include <QByteArray>
#include <QString>
#include <deque>
#include <optional>
#include <vector>

#include "FixtureFolder.h"
#include "platform/Dialogs.h"

namespace quorvel::testing {

class FakeDialogs : public app::Dialogs {
 public:
  // Answers given in order; an empty queue answers "cancelled".
  std::deque<std::optional<QString>> folderAnswers;
  std::deque<std::optional<QString>> fileAnswers;
  std::vector<app::FolderDialogRequest> folderRequests;
  std::vector<app::FileDialogRequest> fileRequests;

  std::optional<QString> chooseFolder(const app::FolderDialogRequest& request) override;
  std::optional<QString> chooseFile(const app::FileDialogRequest& request) override;
};

class FakeFileManager : public app::FileManager {
 public:
  std::vector<QString> revealed;
  void reveal(const QString& file) override { revealed.push_back(file); }
};

// Puts the settings in test mode and clears them; call at the start of each test.
void isolateSettings();

QString qstring(const std::filesystem::path& path);

// The Messages folder saved in the settings, as stored; empty when none.
QString savedMessagesFolder();

// Stores `source` in the settings as the contacts file chosen before.
void storeContactsSource(const QString& source);

// Writes `bytes` into the new file `name` inside `dir` (its folder must exist)
// and answers its path.
QString writeFile(const TempDir& dir, const char* name, const QByteArray& bytes);

// A destination no export folder can be made in: a regular file inside `place`.
QString unwritableDestination(const TempDir& place);

// The snapshot folders of Messages libraries ("Quorvel-" and a UUID) in
// `temporaryFolder`, the TMPDIR a test gave the libraries.
int snapshotFolderCount(const QString& temporaryFolder);

// A Messages folder with three conversations (all in America/New_York days of
// January 2024):
//  - "+15551234567" (Alice in contacts): 4 messages, one of them sent, one
//    with a missing attachment;
//  - "bob@example.com": 1 message;
//  - a group named "Book Club" with "+15559876543" and "carol@example.com":
//    3 messages and one undated-free event.
// The conversation ids are those the library gives; look them up by title.
class ThreeConversationFolder {
 public:
  ThreeConversationFolder();
  QString folder() const { return qstring(fixture.folder()); }
  FixtureFolder fixture;
};

// A folder with one conversation of `count` text messages, one a minute.
class LongConversationFolder {
 public:
  explicit LongConversationFolder(int count);
  QString folder() const { return qstring(fixture.folder()); }
  FixtureFolder fixture;
};

}  // namespace quorvel::testing
