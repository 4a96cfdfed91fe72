// Pictures of the main view on an opened Messages folder: no selection, the
// conversation with the most messages and its preview (also at the window's
// narrowest), the footer while that conversation is exported, a group
// conversation, and the export alert.
#pragma once

#include <QDir>
#include <QString>

namespace quorvel::screenshots {

// Opens `messagesFolder` and saves the pictures into `into`; false when the
// folder does not open or a picture cannot be written.
bool shootMainView(const QString& messagesFolder, const QDir& into);

}  // namespace quorvel::screenshots
