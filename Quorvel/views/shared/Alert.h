// The window's alerts: the title in bold above the message, one "OK" button,
// modal to the window, the title also the alert's window title.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace quorvel::app {

// What an alert says.
struct AlertText {
  QMessageBox::Icon icon = QMessageBox::Warning;
  QString title;
  QString message;
};

// Shows `text` in `alert` over `window`, making the alert (named `objectName`)
// when there is none yet; it deletes itself when closed, which clears
// `alert`. With no text, closes the alert if it is shown. `dismissed` runs
// whenever the alert is closed, however that happens.
void showAlert(QPointer<QMessageBox>& alert, QWidget* window, const QString& objectName,
               const std::optional<AlertText>& text, const std::function<void()>& dismissed);

}  // namespace quorvel::app
