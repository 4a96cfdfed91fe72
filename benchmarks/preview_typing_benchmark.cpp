// How the window copes with a 300-message preview being rendered again while
// the person types: the longest stall of the interface thread while a case
// title is typed at 10 characters a second (with pauses that let renderings
// start and land mid-typing), and the time from a settings change to the new
// preview shown in the viewer. The real debounce of 350 ms is used.
//
//   preview_typing_benchmark [MESSAGES_FOLDER]
//
// Without a folder, one conversation of 600 text messages is generated in a
// temporary folder (the preview takes its first 300).
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "MessagesFolderWriter.h"
#include "model/AppModel.h"
#include "views/window/MainView.h"

namespace {

using quorvel::Conversation;
using quorvel::app::AppModel;

constexpr std::int64_t kStartUnix = 1705320000;

QString generateFolder(const QTemporaryDir& dir) {
  using namespace quorvel::fixtures;
  const std::filesystem::path folder = std::filesystem::path(dir.path().toStdString()) / "Messages";
  MessagesFolderWriter db(folder, SchemaKind::current);
  db.add(HandleRow{.rowID = 1, .id = "+15551234567"});
  db.add(ChatRow{.rowID = 1, .identifier = "+15551234567", .handleIDs = {1}});
  static const char* texts[] = {"Are we still on for tomorrow?", "Yes, 10 am at the office.",
                                "Can you bring the signed copy of the agreement and the two receipts from March? "
                                "I need them for the filing on Friday.",
                                "ok", "Running late, traffic on the bridge"};
  db.begin();
  for (int i = 1; i <= 600; ++i) {
    db.add(MessageRow{.rowID = i,
                      .text = texts[i % 5],
                      .handleID = 1,
                      .date = db.storedDate(kStartUnix + i * 900),
                      .isFromMe = i % 3 == 0,
                      .chatIDs = {1}});
  }
  db.commit();
  return QString::fromStdString(folder.string());
}

void spin(const std::function<bool()>& done, int timeoutMilliseconds = 120000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < timeoutMilliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Records the longest gap between ticks of a 2 ms timer: how long the
// interface thread was busy without handling events.
class StallMeter {
 public:
  StallMeter() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(2);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      if (last_ >= 0) longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
  }
  void start() {
    clock_.start();
    last_ = -1;
    longest_ = 0;
    timer_.start();
  }
  double stop() {
    timer_.stop();
    return longest_ / 1e6;
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = -1;
  qint64 longest_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QTemporaryDir dir;
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : generateFolder(dir);

  AppModel model(quorvel::app::Platform{});
  model.startWithFolder(folder);
  spin([&] { return model.phase().kind == quorvel::app::Phase::Kind::ready; });
  if (model.conversations().empty()) {
    std::fprintf(stderr, "no conversations in %s\n", qPrintable(folder));
    return 1;
  }
  const Conversation largest =
      *std::max_element(model.conversations().begin(), model.conversations().end(),
                        [](const Conversation& a, const Conversation& b) { return a.messageCount < b.messageCount; });
  quorvel::app::MainView view(model);
  view.resize(1280, 800);
  view.show();
  model.setSelectedID(largest.id);
  spin([&] { return model.previewPDF().has_value() && !model.isRenderingPreview(); });
  std::printf("conversation: %d messages loaded, preview of %d pages%s\n", model.exportedMessageCount(),
              model.previewPageCount(), model.previewTruncated() ? " (first 300 messages)" : "");

  // Typing: 48 characters at 10 a second; after every 8 a pause of 600 ms lets
  // a rendering start, and the next characters are typed while it runs.
  auto* field = view.findChild<QLineEdit*>(QStringLiteral("caseTitleField"));
  field->setFocus();
  const QString title = QStringLiteral("Smith v. Smith, No. 24-FL-0012, Exhibit A hearing");
  int renderings = 0;
  QObject::connect(&model, &AppModel::previewPDFChanged, [&] { ++renderings; });
  StallMeter meter;
  meter.start();
  for (int i = 0; i < 48; ++i) {
    QTest::keyClick(field, title.at(i).toLatin1());
    QTest::qWait(100);
    if (i % 8 == 7) QTest::qWait(600);
  }
  spin([&] { return !model.isRenderingPreview(); });
  QTest::qWait(800);
  spin([&] { return !model.isRenderingPreview(); });
  const double stall = meter.stop();
  std::printf("typing at 10 characters a second: longest interface stall %.1f ms (%d renderings shown)\n", stall,
              renderings);

  // Settings change to new preview shown, five times.
  auto* paper = view.findChild<QComboBox*>(QStringLiteral("paperMenu"));
  std::vector<double> latencies;
  for (int round = 0; round < 5; ++round) {
    QTest::qWait(500);
    const int before = renderings;
    QElapsedTimer clock;
    clock.start();
    paper->setCurrentIndex(1 - paper->currentIndex());
    emit paper->activated(paper->currentIndex());
    spin([&] { return renderings > before; });
    // The viewer took the new document in the same turn; let it paint once.
    QCoreApplication::processEvents();
    latencies.push_back(clock.nsecsElapsed() / 1e6);
  }
  std::sort(latencies.begin(), latencies.end());
  std::printf("settings change to new preview shown: median %.0f ms, worst %.0f ms (debounce %d ms included)\n",
              latencies[latencies.size() / 2], latencies.back(), 350);
  return 0;
}
