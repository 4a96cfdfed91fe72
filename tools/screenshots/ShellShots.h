// Pictures of the whole window, menus and toolbar included, as the model moves
// through its phases: onboarding, onboarding with the error line, the waiting
// screen, the main window with the conversation with the most messages and
// with a group conversation, and the Messages folder dialog.
#pragma once

#include <QDir>
#include <QString>

namespace quorvel::screenshots {

// Drives a window on `messagesFolder` and saves the pictures into `into`;
// false when the folder does not open or a picture cannot be written. Reads
// and writes the application's settings: run it with settings of its own.
bool shootShell(const QString& messagesFolder, const QDir& into);

}  // namespace quorvel::screenshots
