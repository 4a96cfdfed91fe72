/*
 * Posts background results back to the application object's thread, and supplies Qt's global
 * thread pool as the default runner.
 */
#include "model/RunInBackground.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

namespace quorvel::app {

void deliverTo(QPointer<QObject> context, std::function<void()> deliver) {
  QCoreApplication* application = QCoreApplication::instance();
  if (!application) return;
  QMetaObject::invokeMethod(
      application,
      [context = std::move(context), deliver = std::move(deliver)] {
        // The QPointer is checked here, on the interface thread, just before the call, so a
        // context deleted after posting drops the result.
        if (context) deliver();
      },
      Qt::QueuedConnection);
}

const BackgroundRunner& sharedPool() {
  // A function-local static, built once on first use.
  static const BackgroundRunner pool = [](std::function<void()> job) {
    QThreadPool::globalInstance()->start(std::move(job));
  };
  return pool;
}

}  // namespace quorvel::app
