/*
 * Keeps one message box per caller-held pointer. A call with text builds the box on first use,
 * then refreshes it and shows it; a call without text closes it. Because the box deletes itself on
 * close, the QPointer goes null and the next call builds a fresh one.
 */
#include "views/shared/Alert.h"

#include <QLabel>

#include "views/shared/Style.h"

namespace quorvel::app {

void showAlert(QPointer<QMessageBox>& alert, QWidget* window, const QString& objectName,
               const std::optional<AlertText>& text, const std::function<void()>& dismissed) {
  if (!text) {
    if (alert && alert->isVisible()) alert->done(QMessageBox::Ok);
    return;
  }
  if (!alert) {
    alert = new QMessageBox(window);
    alert->setObjectName(objectName);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setStandardButtons(QMessageBox::Ok);
    if (auto* titleLabel = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
      titleLabel->setFont(style::headlineFont(titleLabel->font()));
    }
    // Connected only once, when the box is created, so dismissed runs once per close; the done(Ok)
    // in the no-text branch also ends in finished and so runs it as well.
    QObject::connect(alert, &QDialog::finished, window, dismissed);
  }
  alert->setIcon(text->icon);
  alert->setWindowTitle(text->title);
  alert->setText(text->title);
  alert->setInformativeText(text->message);
  alert->open();
}

}  // namespace quorvel::app
