// What every picture needs: waiting for the model without a test framework,
// and saving a widget (and the dialogs over it) as a PNG.
#pragma once

#include <QDir>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "model/AppModel.h"

namespace quorvel::screenshots {

// Runs the event loop until `done` holds or `timeoutMilliseconds` pass;
// answers whether it held.
bool waitFor(const std::function<bool()>& done, int timeoutMilliseconds = 60000);

// Lets pending layout and painting happen.
void settle(int milliseconds = 150);

// The conversation with the most messages among the groups (or the others).
std::optional<Conversation> largest(const app::AppModel& model, bool group);

// Selects the conversation and waits until its preview is shown, then lets
// `settleMilliseconds` pass for the viewer to draw; answers whether it showed.
bool selectAndWait(app::AppModel& model, const Conversation& conversation, int settleMilliseconds = 0);

// Saves `widget` as `name`.png in `folder`, with `overlay` (a dialog shown over
// it) drawn centred on top when given. Prints the path; false on failure.
bool save(QWidget& widget, const QDir& folder, const QString& name, QWidget* overlay = nullptr);

}  // namespace quorvel::screenshots
