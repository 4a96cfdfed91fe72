// What every picture needs: waiting for the model without a test framework,
// and saving a widget (and the dialogs over it) as a PNG.
#pragma once

#include <QDir>
#include <QString>
#include <QWidget>
#include <functional>

namespace quorvel::screenshots {

// Runs the event loop until `done` holds or `timeoutMilliseconds` pass;
// answers whether it held.
bool waitFor(const std::function<bool()>& done, int timeoutMilliseconds = 60000);

// Lets pending layout and painting happen.
void settle(int milliseconds = 150);

// Saves `widget` as `name`.png in `folder`, with `overlay` (a dialog shown over
// it) drawn centred on top when given. Prints the path; false on failure.
bool save(QWidget& widget, const QDir& folder, const QString& name, QWidget* overlay = nullptr);

}  // namespace quorvel::screenshots
