// The saved Messages folder and the two folder dialogs.
//
// This system has no per-folder permissions, so the saved grant is simply the
// folder's absolute path, kept in the application's settings (organization and
// application "Quorvel") under "messagesFolderBookmark". It is never stale, and
// opening access always succeeds. Every operation runs on the interface thread.
#pragma once

#include <QString>
#include <optional>

#include "platform/Dialogs.h"

namespace quorvel::app::FolderAccess {

// The settings key of the saved folder.
inline constexpr const char* kGrantKey = "messagesFolderBookmark";

// The saved folder when one is stored and it is still a directory; nothing
// otherwise. A saved path that no longer resolves stays stored.
std::optional<QString> restore();

// Asks for the Messages folder ("Allow", "Messages" pre-selected, starting in
// the Library folder of the home directory). Nothing when cancelled.
std::optional<QString> chooseMessagesFolder(Dialogs& dialogs);

// Asks where to write an export ("Export Here", starting in Documents). Nothing
// when cancelled.
std::optional<QString> chooseExportFolder(Dialogs& dialogs);

// Whether an item named "chat.db" exists directly inside the folder.
bool holdsMessagesDatabase(const QString& folder);

// Stores the folder as the saved grant, replacing the previous one.
void storeGrant(const QString& folder);

// Forgets the saved grant.
void removeGrant();

// The directory a dialog starts in: `component` inside the home directory of the
// user database entry of the real user (else Qt's home path); the home directory
// itself when that folder does not exist here (a Linux home has no Library).
QString startDirectory(const QString& component);

}  // namespace quorvel::app::FolderAccess
