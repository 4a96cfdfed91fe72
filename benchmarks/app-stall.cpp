// How long the application model ever keeps the interface thread from its
// events: opens a Messages folder as the window does, selects the conversation
// with the most messages, waits for its preview, then types a case title at ten
// characters a second while the preview renders again, as the settings form
// would. A 1 ms timer on the interface thread measures the longest gap between
// its ticks; also printed: the time from the last keystroke to the new preview,
// and the peak memory.
//   app-stall FOLDER
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "model/AppModel.h"

using namespace quorvel;
using namespace quorvel::app;

namespace {

struct StallMeter {
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longest = 0;
  QTimer timer;

  StallMeter() {
    clock.start();
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      const qint64 now = clock.nsecsElapsed();
      if (last) longest = std::max(longest, now - last);
      last = now;
    });
    timer.start(1);
  }
  double takeLongestMilliseconds() {
    const double result = longest / 1e6;
    longest = 0;
    return result;
  }
};

QString memoryLine(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return {};
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(key)) return QString::fromLatin1(line.simplified());
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: app-stall FOLDER\n");
    return 2;
  }
  AppModel model(Platform{});
  StallMeter meter;
  QElapsedTimer phaseClock;
  int typed = 0;
  qint64 longestKeystroke = 0;
  QTimer typist;
  QElapsedTimer sinceLastKey;
  const QString title = QStringLiteral("Smith v. Smith, No. 24-FL-0012");

  QObject::connect(&model, &AppModel::phaseChanged, [&] {
    if (model.phase().kind == Phase::Kind::error) {
      std::fprintf(stderr, "%s\n", qPrintable(model.phase().errorText));
      application.exit(1);
    }
    if (model.phase() != Phase::ready()) return;
    std::printf("open: %.2f s, longest stall %.1f ms\n", phaseClock.elapsed() / 1000.0,
                meter.takeLongestMilliseconds());
    const auto largest =
        std::max_element(model.conversations().begin(), model.conversations().end(),
                         [](const Conversation& a, const Conversation& b) { return a.messageCount < b.messageCount; });
    if (largest == model.conversations().end()) return application.exit(1);
    phaseClock.restart();
    model.setSelectedID(largest->id);
  });
  QObject::connect(&model, &AppModel::previewPDFChanged, [&] {
    if (!model.previewPDF()) return;
    if (typed == 0) {
      std::printf("select + load %zu messages + first preview: %.2f s, longest stall %.1f ms\n",
                  model.selectedMessages().size(), phaseClock.elapsed() / 1000.0, meter.takeLongestMilliseconds());
      typist.start(100);
      return;
    }
    if (typed == title.size()) {
      std::printf("typing %lld characters at 10/s: longest stall %.1f ms; last key to preview %.3f s\n",
                  static_cast<long long>(title.size()), meter.takeLongestMilliseconds(),
                  sinceLastKey.elapsed() / 1000.0);
      std::printf("longest keystroke (setting and scheduling): %.1f ms\n", longestKeystroke / 1e6);
      std::printf("%s, %s\n", qPrintable(memoryLine("VmHWM")), qPrintable(memoryLine("VmRSS")));
      application.quit();
    }
  });
  int pause = 0;
  QObject::connect(&typist, &QTimer::timeout, [&] {
    // Halfway, a pause long enough for a preview to start, so that the rest
    // is typed while it renders.
    if (typed == title.size() / 2 && pause++ < 6) return;
    // What the settings form does on each keystroke.
    QElapsedTimer keystroke;
    keystroke.start();
    model.setSetting(&ExportSettings::caseTitle, title.left(++typed).toStdString());
    longestKeystroke = std::max(longestKeystroke, keystroke.nsecsElapsed());
    sinceLastKey.restart();
    if (typed == title.size()) typist.stop();
  });

  phaseClock.start();
  model.startWithFolder(QString::fromLocal8Bit(argv[1]));
  const int status = application.exec();
  return status;
}
