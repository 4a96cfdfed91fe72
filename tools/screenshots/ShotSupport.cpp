/*
 * Helpers shared by the screenshot drivers. waitFor and settle pump the Qt event loop in short
 * slices, so background workers and repaints get their turn. save grabs a widget, and optionally a
 * dialog drawn over it, into a PNG. largest and selectAndWait pick a conversation and wait for its
 * preview.
 */
#include "ShotSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QThread>
#include <cstdio>

namespace quorvel::screenshots {

// done is checked before each pump, so a condition that already holds returns true at once. The
// timeout can overrun by up to one 20 ms pump plus the 5 ms sleep.
bool waitFor(const std::function<bool()>& done, int timeoutMilliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMilliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The short sleep keeps the loop from spinning while other threads work.
    QThread::msleep(5);
  }
  return true;
}

// With 0 or less it returns without pumping at all.
void settle(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

bool save(QWidget& widget, const QDir& folder, const QString& name, QWidget* overlay) {
  QPixmap picture = widget.grab();
  if (overlay) {
    const QPixmap dialog = overlay->grab();
    QPainter painter(&picture);
    // The window dims a little under a sheet, as behind a modal alert.
    painter.fillRect(picture.rect(), QColor(0, 0, 0, 40));
    // In device-independent pixels: centred across and a third of the way down. A 1440x900 window
    // with a 400x300 dialog gives (520, 200).
    const QPoint topLeft(
        (picture.width() / picture.devicePixelRatio() - dialog.width() / dialog.devicePixelRatio()) / 2,
        (picture.height() / picture.devicePixelRatio() - dialog.height() / dialog.devicePixelRatio()) / 3);
    painter.setPen(QColor(0, 0, 0, 90));
    // The frame sits one pixel outside the dialog on every side.
    painter.drawRect(QRect(topLeft - QPoint(1, 1), dialog.deviceIndependentSize().toSize() + QSize(1, 1)));
    painter.drawPixmap(topLeft, dialog);
  }
  const QString path = folder.filePath(name + QStringLiteral(".png"));
  if (!picture.save(path)) {
    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

// Ties keep the earlier conversation because the comparison is strict; nullopt when none of that
// kind exists.
std::optional<Conversation> largest(const app::AppModel& model, bool group) {
  std::optional<Conversation> found;
  for (const Conversation& conversation : model.conversations()) {
    if (conversation.isGroup != group) continue;
    if (!found || conversation.messageCount > found->messageCount) found = conversation;
  }
  return found;
}

bool selectAndWait(app::AppModel& model, const Conversation& conversation, int settleMilliseconds) {
  model.setSelectedID(conversation.id);
  // The settle still runs after a timeout; only the return value reports it.
  const bool shown = waitFor([&] { return model.previewPDF().has_value() && !model.isRenderingPreview(); });
  if (settleMilliseconds > 0) settle(settleMilliseconds);
  return shown;
}

}  // namespace quorvel::screenshots
