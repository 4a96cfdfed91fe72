// The window around the model: which screen each phase shows, the menu
// commands and when they work, the onboarding screen, the question before
// quitting in the middle of an export, and a folder named on the command line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "AppTestSupport.h"
#include "model/AppModel.h"
#include "model/LibraryService.h"
#include "platform/ContactsService.h"
#include "platform/FolderAccess.h"
#include "platform/Settings.h"
#include "platform/Wording.h"
#include "views/onboarding/OnboardingView.h"
#include "views/onboarding/WaitingView.h"
#include "views/shared/FileChooserDialog.h"
#include "views/shared/WidgetDialogs.h"
#include "views/verify/ExportCheckWindow.h"
#include "views/window/QuorvelApp.h"
#include "views/window/RootView.h"
#include "views/window/WindowFit.h"

using namespace quorvel;
using namespace quorvel::testing;
using app::Phase;
using app::QuorvelApp;

namespace {

// Where a test leaves a picture of a window, to look at.
QString picturePath(const QString& name) { return QDir(QCoreApplication::applicationDirPath()).filePath(name); }

// The kinds of folder a test opens.
enum class FolderKind { messages, withoutDatabase, brokenDatabase };

// A folder of the given kind, kept for the life of the test.
class TestFolder {
 public:
  // A messages folder is a ready three-conversation folder. Every other kind is an empty temporary
  // directory, and a broken database adds a chat.db holding plain text, so the file name is there
  // but its content cannot be read as a database.
  explicit TestFolder(FolderKind kind) {
    if (kind == FolderKind::messages) {
      messages_ = std::make_unique<ThreeConversationFolder>();
      return;
    }
    other_ = std::make_unique<TempDir>();
    if (kind == FolderKind::brokenDatabase) std::ofstream(other_->path() / "chat.db") << "not a database";
  }
  // Exactly one of the two pointers is set, chosen by the constructor, so the path comes from
  // whichever exists.
  QString path() const { return messages_ ? messages_->folder() : qstring(other_->path()); }

 private:
  std::unique_ptr<ThreeConversationFolder> messages_;
  std::unique_ptr<TempDir> other_;
};

// The window with its dialogs answered by the test.
struct Shell {
  FakeDialogs dialogs;
  FakeFileManager fileManager;
  // Members are destroyed in reverse order, so the window goes before the fake dialogs and file
  // manager whose addresses it was given in its options.
  std::unique_ptr<QuorvelApp> window;

  // A folder given here plays the one named on the command line; nullopt means none was named.
  explicit Shell(std::optional<QString> commandLineFolder = std::nullopt) {
    QuorvelApp::Options options;
    options.dialogs = &dialogs;
    options.fileManager = &fileManager;
    options.messagesFolder = std::move(commandLineFolder);
    options.previewDelayMilliseconds = 0;
    window = std::make_unique<QuorvelApp>(options);
  }
  app::AppModel& model() { return window->model(); }
  // Actions are looked up by their object name among the window's children.
  QAction* action(const char* name) { return window->findChild<QAction*>(QString::fromLatin1(name)); }

  // The screen the window shows: "onboarding", "waiting" or "main".
  QString screen() {
    // Anything that is neither the onboarding nor the waiting view counts as the main screen.
    QWidget* current = window->findChild<app::RootView*>()->currentWidget();
    if (qobject_cast<app::OnboardingView*>(current)) return QStringLiteral("onboarding");
    if (qobject_cast<app::WaitingView*>(current)) return QStringLiteral("waiting");
    return QStringLiteral("main");
  }
  bool errorLineShown() {
    // isVisibleTo the window rather than isVisible, so the answer is the same whether or not the
    // window itself is on screen.
    return window->findChild<QWidget*>(QStringLiteral("onboardingErrorLine"))->isVisibleTo(window.get());
  }
  QString errorText() { return window->findChild<QLabel*>(QStringLiteral("onboardingErrorText"))->text(); }
};

// Runs `answer` on the first modal window that opens while `trigger` runs, and
// says whether one opened. Never blocks: without a modal window the answer is
// not run.
template <typename Answer>
bool answerModal(const std::function<void()>& trigger, Answer answer) {
  // The zero-delay timer is the only way to reach a modal window: if trigger opens one with its
  // own event loop, that loop fires the timer, the answer runs inside it and closes the modal, and
  // trigger returns. If no modal opens, processEvents fires the timer afterwards, it finds no
  // modal widget, and seen stays false.
  bool seen = false;
  // The timer is bound to guard, so when guard is destroyed on return a timer that has not fired
  // is dropped instead of running with dangling references.
  QObject guard;  // cancels the answer if no modal window ran it
  QTimer::singleShot(0, &guard, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      seen = true;
      answer(modal);
    }
  });
  trigger();
  QCoreApplication::processEvents();
  return seen;
}

// A named pipe in place of a file for as long as it lives. A reader that
// opens it would wait for a writer forever; a thread of its own opens it for
// writing whenever someone reads, so that such a reader goes on, and records
// that someone did.
class NamedPipeInPlace {
 public:
  // Any file at the path is removed first and its folder made, so mkfifo, with owner read and
  // write only, can take its place; made_ records whether it did.
  explicit NamedPipeInPlace(const QString& file) : path_(QFile::encodeName(file).toStdString()) {
    QFile::remove(file);
    QDir().mkpath(QFileInfo(file).absolutePath());
    made_ = ::mkfifo(path_.c_str(), 0600) == 0;
    watcher_ = std::thread([this] {
      while (!stop_) {
        // Succeeds only while a reader waits.
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // The descriptor is closed at once, so a waiting reader is released and sees end of file
        // right away instead of data.
        if (fd >= 0) {
          opened_ = true;
          ::close(fd);
        }
        // Polling every 5 ms keeps a blocked reader waiting at most that long.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  // The watcher is stopped and joined before the pipe is unlinked, so it never opens the path
  // after the pipe is gone.
  ~NamedPipeInPlace() {
    stop_ = true;
    watcher_.join();
    ::unlink(path_.c_str());
  }
  // The watcher thread holds this, so the object must stay where it was made and may not be
  // copied.
  NamedPipeInPlace(const NamedPipeInPlace&) = delete;
  NamedPipeInPlace& operator=(const NamedPipeInPlace&) = delete;

  bool made() const { return made_; }
  bool wasOpened() const { return opened_; }

 private:
  std::string path_;
  bool made_ = false;
  // Both flags are shared between the watcher and the test thread, hence atomic.
  std::atomic<bool> stop_{false};
  std::atomic<bool> opened_{false};
  std::thread watcher_;
};

// An open failure shows this prefix followed by a reason that varies, so tests compare only the
// start.
const QString kOpenFailurePrefix = QStringLiteral("Quorvel couldn\u2019t read the Messages folder: ");

}  // namespace

// Registering the enum lets it be a column type in QTest data tables.
Q_DECLARE_METATYPE(FolderKind)

class ShellTest : public QObject {
  Q_OBJECT

 private slots:
  // Tests close and destroy their windows one after another, and quitOnLastWindowClosed false
  // keeps that from ending the application between them.
  void initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    // Snapshots are taken in a temporary folder of this test's own, so that
    // their removal can be seen.
    QVERIFY(temporary_.isValid());
    // TMPDIR is changed only after temporary_ was created, so the folder itself lies in the usual
    // temporary location while every later snapshot is made inside it.
    qputenv("TMPDIR", temporary_.path().toLocal8Bit());
  }
  void init() { isolateSettings(); }
  void cleanup() { app::LibraryService::waitForReleasedWorkers(); }

 private:
  // The snapshot folder shared by all tests, counted by snapshotFolderCount and removed with the
  // test object.
  QTemporaryDir temporary_;

 private slots:

  // The phase is checked both before and after showing, so that neither building nor showing the
  // window starts a read.
  void firstLaunchShowsOnboardingAndStartsNothing() {
    Shell shell;
    QCOMPARE(shell.model().phase(), Phase::needsFolder());
    shell.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(shell.window.get()));
    // A short wait lets queued work run, so a phase change or an opened dialog would be seen.
    QTest::qWait(20);
    QCOMPARE(shell.screen(), QStringLiteral("onboarding"));
    QCOMPARE(shell.model().phase(), Phase::needsFolder());
    QVERIFY(!shell.action("reloadAction")->isEnabled());
    QVERIFY(shell.action("chooseFolderAction")->isEnabled());
    QVERIFY(!shell.errorLineShown());
    // No dialog opens by itself.
    QVERIFY(shell.dialogs.folderRequests.empty());
  }

  // A stored grant is the saved folder; the test expects it to be read only once the window is
  // shown.
  void savedFolderOpensWhenShown() {
    TestFolder folder(FolderKind::messages);
    app::FolderAccess::storeGrant(folder.path());
    Shell shell;
    // Nothing is read before the window shows its content.
    QTest::qWait(20);
    QCOMPARE(shell.model().phase(), Phase::needsFolder());
    shell.window->show();
    QTRY_COMPARE(shell.model().phase(), Phase::ready());
    QCOMPARE(shell.screen(), QStringLiteral("main"));
    QCOMPARE(shell.model().conversations().size(), std::size_t(3));
  }

  // Phases are stored as int because Phase::Kind is not registered for QTest data. The "reading a
  // folder" row does not settle, so it sees the loading phase right after the read starts.
  void screenFollowsPhase_data() {
    QTest::addColumn<FolderKind>("kind");
    QTest::addColumn<bool>("settle");
    QTest::addColumn<int>("phase");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<bool>("reloadEnabled");

    QTest::newRow("reading a folder") << FolderKind::messages << false << int(Phase::Kind::loading)
                                      << QStringLiteral("waiting") << false;
    QTest::newRow("folder read") << FolderKind::messages << true << int(Phase::Kind::ready) << QStringLiteral("main")
                                 << true;
    QTest::newRow("folder without chat.db")
        << FolderKind::withoutDatabase << true << int(Phase::Kind::error) << QStringLiteral("onboarding") << false;
    QTest::newRow("unreadable chat.db") << FolderKind::brokenDatabase << true << int(Phase::Kind::error)
                                        << QStringLiteral("onboarding") << false;
  }
  void screenFollowsPhase() {
    QFETCH(FolderKind, kind);
    QFETCH(bool, settle);
    QFETCH(int, phase);
    QFETCH(QString, screen);
    QFETCH(bool, reloadEnabled);

    TestFolder folder(kind);
    Shell shell;
    shell.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(shell.window.get()));
    shell.model().startWithFolder(folder.path());
    // Without settle the checks below run straight after startWithFolder, while the background
    // read is still loading.
    if (settle) QTRY_VERIFY(shell.model().phase().kind != Phase::Kind::loading);

    QCOMPARE(int(shell.model().phase().kind), phase);
    QCOMPARE(shell.screen(), screen);
    QCOMPARE(shell.action("reloadAction")->isEnabled(), reloadEnabled);
    // The toolbar and its reload button come with the main view only.
    QCOMPARE(shell.window->findChild<QToolBar*>(QStringLiteral("mainToolBar"))->isVisibleTo(shell.window.get()),
             screen == QStringLiteral("main"));
    QVERIFY(shell.action("chooseFolderAction")->isEnabled());
    // The error line is visible exactly in the error phase and hidden in all others.
    QCOMPARE(shell.errorLineShown(), phase == int(Phase::Kind::error));
  }

  void reloadShortcutsWorkOnlyWhenReady_data() {
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("Ctrl+R") << QKeySequence(Qt::CTRL | Qt::Key_R);
    QTest::newRow("F5") << QKeySequence(Qt::Key_F5);
  }
  // The same keys are sent twice: on onboarding the phase must stay needsFolder, and once ready
  // they must start a reload.
  void reloadShortcutsWorkOnlyWhenReady() {
    QFETCH(QKeySequence, keys);
    TestFolder folder(FolderKind::messages);
    Shell shell;
    shell.window->show();
    QVERIFY(QTest::qWaitForWindowActive(shell.window.get()));

    // On onboarding the command is disabled: the keys do nothing.
    QTest::keySequence(shell.window.get(), keys);
    QCOMPARE(shell.model().phase(), Phase::needsFolder());

    shell.model().startWithFolder(folder.path());
    QTRY_COMPARE(shell.model().phase(), Phase::ready());
    // The service pointer is kept so a reload can be told from no change by comparing it
    // afterwards.
    const auto firstWorker = shell.model().service();
    QTest::keySequence(shell.window.get(), keys);
    // A reload passes through the waiting screen and reads a new snapshot.
    QCOMPARE(shell.screen(), QStringLiteral("waiting"));
    QTRY_COMPARE(shell.model().phase(), Phase::ready());
    QVERIFY(shell.model().service() != firstWorker);
  }

  void chooseFolderWorksInEveryPhase_data() {
    QTest::addColumn<FolderKind>("before");
    QTest::newRow("no folder yet") << FolderKind::withoutDatabase;
    QTest::newRow("after a failure") << FolderKind::brokenDatabase;
    QTest::newRow("with a folder open") << FolderKind::messages;
  }
  // The "no folder yet" row never opens its first folder, so Ctrl+O is sent while the phase is
  // still needsFolder; the other rows send it after a failure or a successful read. In every case
  // the chosen folder must be read and saved.
  void chooseFolderWorksInEveryPhase() {
    QFETCH(FolderKind, before);
    TestFolder first(before);
    TestFolder chosen(FolderKind::messages);
    Shell shell;
    shell.window->show();
    QVERIFY(QTest::qWaitForWindowActive(shell.window.get()));
    if (before != FolderKind::withoutDatabase) {
      shell.model().startWithFolder(first.path());
      QTRY_VERIFY(shell.model().phase().kind != Phase::Kind::loading);
    }

    // The answer is queued before the key, so the fake dialog has it to hand back when Ctrl+O asks
    // for a folder.
    shell.dialogs.folderAnswers.push_back(chosen.path());
    QTest::keySequence(shell.window.get(), QKeySequence(Qt::CTRL | Qt::Key_O));
    QCOMPARE(shell.dialogs.folderRequests.size(), std::size_t(1));
    QTRY_COMPARE(shell.model().phase(), Phase::ready());
    QCOMPARE(shell.model().service()->folderURL(), chosen.path());
    QCOMPARE(savedMessagesFolder(), chosen.path());
  }

  void onboardingErrorLine_data() {
    QTest::addColumn<FolderKind>("chosen");
    QTest::addColumn<QString>("expected");  // empty: no error line
    QTest::newRow("cancelled") << FolderKind::messages << QString();
    QTest::newRow("folder without chat.db")
        << FolderKind::withoutDatabase << QString::fromUtf8(app::wording::kFolderWithoutMessages);
    QTest::newRow("unreadable chat.db") << FolderKind::brokenDatabase << kOpenFailurePrefix;
  }
  // The cancelled row queues no answer, so the click asks for a folder and gets none; the other
  // rows queue their folder and expect the matching error line.
  void onboardingErrorLine() {
    QFETCH(FolderKind, chosen);
    QFETCH(QString, expected);
    TestFolder folder(chosen);
    Shell shell;
    shell.window->show();
    QVERIFY(QTest::qWaitForWindowActive(shell.window.get()));
    if (!expected.isEmpty()) shell.dialogs.folderAnswers.push_back(folder.path());
    QTest::mouseClick(shell.window->findChild<QPushButton*>(QStringLiteral("chooseFolderButton")), Qt::LeftButton);
    QCOMPARE(shell.dialogs.folderRequests.size(), std::size_t(1));
    QTRY_VERIFY(shell.model().phase().kind != Phase::Kind::loading);

    QCOMPARE(shell.screen(), QStringLiteral("onboarding"));
    QCOMPARE(shell.errorLineShown(), !expected.isEmpty());
    if (expected.isEmpty()) return;
    // An open failure's text ends with a reason that varies, so only the prefix and that something
    // follows it are checked.
    if (expected == kOpenFailurePrefix) {
      QVERIFY2(shell.errorText().startsWith(expected), qPrintable(shell.errorText()));
      QVERIFY(shell.errorText().size() > expected.size());
    } else {
      QCOMPARE(shell.errorText(), expected);
    }
    // The shown text must be the phase's errorText itself, not a separate copy of the wording.
    QCOMPARE(shell.errorText(), shell.model().phase().errorText);

    // The line sits between the folder card and the button.
    QTest::qWait(50);
    auto* card = shell.window->findChild<QWidget*>(QStringLiteral("folderCard"));
    auto* line = shell.window->findChild<QWidget*>(QStringLiteral("onboardingErrorLine"));
    auto* button = shell.window->findChild<QPushButton*>(QStringLiteral("chooseFolderButton"));
    auto* content = shell.window->findChild<app::OnboardingView*>()->widget();
    // All three positions are mapped into the scroll area's content widget, so card bottom, line
    // top, line bottom and button top are compared in one coordinate system.
    const int cardBottom = card->mapTo(content, QPoint(0, card->height())).y();
    const int lineTop = line->mapTo(content, QPoint(0, 0)).y();
    QVERIFY(cardBottom < lineTop);
    QVERIFY(line->mapTo(content, QPoint(0, line->height())).y() < button->mapTo(content, QPoint(0, 0)).y());

    // Cancelling the dialog afterwards leaves the line as it was.
    const QString shown = shell.errorText();
    // No answer is queued for this click, so the dialog gives no folder.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(shell.errorText(), shown);
    QVERIFY(shell.errorLineShown());
  }

  void returnPressesTheOnboardingButton_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
  }
  // With nothing focused that takes the key, Return and Enter both reach the onboarding button,
  // which asks for the folder with the request checked below; no answer is queued.
  void returnPressesTheOnboardingButton() {
    QFETCH(int, key);
    Shell shell;
    shell.window->show();
    QVERIFY(QTest::qWaitForWindowActive(shell.window.get()));
    QTest::keyClick(shell.window.get(), Qt::Key(key));
    QCOMPARE(shell.dialogs.folderRequests.size(), std::size_t(1));
    const app::FolderDialogRequest& request = shell.dialogs.folderRequests.front();
    QCOMPARE(request.title, QStringLiteral("Allow Quorvel to read your Messages"));
    QCOMPARE(request.confirmLabel, QStringLiteral("Allow"));
    QCOMPARE(request.preselectedName, QStringLiteral("Messages"));
    // Cancelled: nothing changes.
    QCOMPARE(shell.model().phase(), Phase::needsFolder());
  }

  // At 1800 × 1400 each card must stay between 500 and 560 pixels wide instead of stretching with
  // the window.
  void onboardingLayoutKeepsItsBounds() {
    Shell shell;
    shell.window->resize(1800, 1400);
    shell.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(shell.window.get()));
    for (const char* name : {"folderCard", "syncCard"}) {
      auto* card = shell.window->findChild<QWidget*>(QString::fromLatin1(name));
      QVERIFY2(card->width() <= 560 && card->width() >= 500, name);
    }
    auto* path = shell.window->findChild<QLabel*>(QStringLiteral("messagesPath"));
    QCOMPARE(path->text(), QStringLiteral("~/Library/Messages"));
    QVERIFY(path->textInteractionFlags() & Qt::TextSelectableByMouse);
    QVERIFY(path->textInteractionFlags() & Qt::TextSelectableByKeyboard);

    // At the smallest window the content scrolls instead of squeezing.
    shell.window->resize(shell.window->minimumSizeHint());
    auto* onboarding = shell.window->findChild<app::OnboardingView*>();
    QTRY_VERIFY(onboarding->verticalScrollBar()->maximum() > 0);
    QVERIFY(onboarding->widget()->width() <= onboarding->viewport()->width());
  }

  // A 100 × 100 resize is refused below the minimum, so the central widget keeps at least 960 ×
  // 640.
  void windowHasItsMinimumContentSize() {
    Shell shell;
    shell.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(shell.window.get()));
    shell.window->resize(100, 100);
    QTRY_VERIFY(shell.window->centralWidget()->width() >= 960);
    QVERIFY(shell.window->centralWidget()->height() >= 640);
  }

  // The window opens as large as it may up to 1240 × 800 and keeps its
  // content's minimum of 960 × 640 where the screen has room for it; on a
  // smaller screen both give way, so the whole window stays on it.
  void windowFitsItsScreen_data() {
    // Worked through the "1024 x 700" row: width 1024 is below 1240 and stays; height 700 − 22 =
    // 678 is below 800 and stays. The content minimum keeps 960 wide since the screen has room,
    // but its height gives way to 678 − 60 = 618. At 800 × 600 the same steps give 800 × 578 and
    // 800 × 518.
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("initial");
    QTest::addColumn<QSize>("minimumContent");
    // A title bar of 22 and a menu bar and toolbar of 60 together.
    QTest::newRow("large") << QSize(2560, 1400) << QSize(1240, 800) << QSize(960, 640);
    QTest::newRow("1440 x 900") << QSize(1440, 900) << QSize(1240, 800) << QSize(960, 640);
    QTest::newRow("1024 x 700") << QSize(1024, 700) << QSize(1024, 678) << QSize(960, 618);
    QTest::newRow("800 x 600") << QSize(800, 600) << QSize(800, 578) << QSize(800, 518);
  }
  void windowFitsItsScreen() {
    QFETCH(QSize, available);
    QFETCH(QSize, initial);
    QFETCH(QSize, minimumContent);
    // The braced WindowFit is wrapped in parentheses because its comma would otherwise split the
    // macro's arguments.
    QCOMPARE(app::fitWindow(available, 22, 60), (app::WindowFit{initial, minimumContent}));
  }
  // The window is checked before it is shown, so this is the size it is given when built: as wide
  // as the screen allows, up to 1240.
  void windowOpensWithinTheAvailableArea() {
    Shell shell;
    const QRect available = shell.window->screen()->availableGeometry();
    QVERIFY(shell.window->width() <= std::min(1240, available.width()));
    QVERIFY(shell.window->height() <= std::min(800, available.height()));
    QCOMPARE(shell.window->width(), std::min(1240, available.width()));
  }

  void quittingDuringAnExportAsksFirst_data() {
    QTest::addColumn<bool>("exporting");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("idle") << false << QString() << true;
    QTest::newRow("keep exporting") << true << QStringLiteral("Keep Exporting") << false;
    QTest::newRow("quit") << true << QStringLiteral("Quit") << true;
  }
  void quittingDuringAnExportAsksFirst() {
    QFETCH(bool, exporting);
    QFETCH(QString, answer);
    QFETCH(bool, closes);

    // A conversation of 2000 messages, all loaded before an export is started.
    LongConversationFolder folder(2000);
    TempDir destination;
    Shell shell(folder.folder());
    shell.window->show();
    QTRY_COMPARE(shell.model().phase(), Phase::ready());
    shell.model().setSelectedID(shell.model().conversations().front().id);
    QTRY_COMPARE(shell.model().selectedMessages().size(), std::size_t(2000));
    if (exporting) {
      shell.dialogs.folderAnswers.push_back(qstring(destination.path()));
      shell.model().exportConversation();
      QVERIFY(shell.model().isExporting());
    }

    // Exactly one snapshot exists before closing, so its disappearance afterwards can be seen.
    QCOMPARE(snapshotFolderCount(temporary_.path()), 1);
    QString text;
    QString defaultButton;
    bool closed = false;
    // close returns false when the close is refused. The answer records the box's text and default
    // button, then clicks the button whose text matches the row; the idle row's empty answer is
    // never used, because no box opens.
    const bool asked = answerModal([&] { closed = shell.window->close(); },
                                   [&](QWidget* modal) {
                                     auto* box = qobject_cast<QMessageBox*>(modal);
                                     QVERIFY(box);
                                     text = box->text();
                                     defaultButton = box->defaultButton()->text();
                                     for (QAbstractButton* button : box->buttons()) {
                                       if (button->text() == answer) button->click();
                                     }
                                   });
    // The question comes only during an export, and the window closes unless "Keep Exporting" is
    // chosen.
    QCOMPARE(asked, exporting);
    QCOMPARE(closed, closes);
    QCOMPARE(shell.window->isVisible(), !closes);
    if (asked) {
      QCOMPARE(text,
               QStringLiteral("An export is still being written. Quit anyway? The export folder will be incomplete."));
      QCOMPARE(defaultButton, QStringLiteral("Keep Exporting"));
    }
    if (!exporting) return;

    // Choosing to keep exporting must let the export end without error and reveal its folder
    // exactly once.
    if (!closes) {
      // The export goes on to the end.
      QTRY_VERIFY_WITH_TIMEOUT(!shell.model().isExporting(), 60000);
      QVERIFY(!shell.model().exportError());
      QCOMPARE(shell.fileManager.revealed.size(), std::size_t(1));
      return;
    }
    // Quitting removes the snapshot of the Messages folder at once, then
    // releases the model and waits for the writer, which stops between files.
    QCOMPARE(snapshotFolderCount(temporary_.path()), 0);
    // Destroying the window releases the model, and the snapshot count must still be 0 after the
    // released workers have finished.
    shell.window.reset();
    app::LibraryService::waitForReleasedWorkers();
    QCOMPARE(snapshotFolderCount(temporary_.path()), 0);
  }

  void commandLineFolderLeavesTheSavedFolder_data() {
    QTest::addColumn<FolderKind>("given");
    QTest::addColumn<int>("phase");
    QTest::newRow("a Messages folder") << FolderKind::messages << int(Phase::Kind::ready);
    QTest::newRow("a folder without chat.db") << FolderKind::withoutDatabase << int(Phase::Kind::error);
    QTest::newRow("an unreadable chat.db") << FolderKind::brokenDatabase << int(Phase::Kind::error);
  }
  // A different folder is saved first, and whatever the named folder holds, the saved one must be
  // the same at the end, so a command-line folder never replaces it.
  void commandLineFolderLeavesTheSavedFolder() {
    QFETCH(FolderKind, given);
    QFETCH(int, phase);
    TestFolder saved(FolderKind::messages);
    TestFolder folder(given);
    app::FolderAccess::storeGrant(saved.path());

    Shell shell(folder.path());
    shell.window->show();
    // Waiting past both needsFolder and loading covers the read of the named folder, which starts
    // only once the window is shown.
    QTRY_VERIFY(shell.model().phase().kind != Phase::Kind::needsFolder &&
                shell.model().phase().kind != Phase::Kind::loading);
    QCOMPARE(int(shell.model().phase().kind), phase);
    if (phase == int(Phase::Kind::ready)) {
      QCOMPARE(shell.model().service()->folderURL(), folder.path());
      // A reload reads the same folder again, not the saved one.
      shell.action("reloadAction")->trigger();
      QTRY_COMPARE(shell.model().phase(), Phase::ready());
      QCOMPARE(shell.model().service()->folderURL(), folder.path());
    }
    QCOMPARE(savedMessagesFolder(), saved.path());
  }

  void folderDialogCarriesItsMessageAndChoice_data() {
    QTest::addColumn<bool>("messagesDialog");
    QTest::addColumn<bool>("accept");
    QTest::newRow("Messages folder, allowed") << true << true;
    QTest::newRow("Messages folder, cancelled") << true << false;
    QTest::newRow("export folder, chosen") << false << true;
  }
  // The real widget dialogs are used against a home with a "Messages" and an "Other" folder. The
  // Messages dialog is read-only, shows its message and is accepted with its preselection; the
  // export dialog may create folders, has no message and is accepted after selecting "Other".
  void folderDialogCarriesItsMessageAndChoice() {
    QFETCH(bool, messagesDialog);
    QFETCH(bool, accept);
    TempDir home;
    std::filesystem::create_directories(home.path() / "Messages");
    std::filesystem::create_directories(home.path() / "Other");
    app::FolderDialogRequest request;
    request.title = QStringLiteral("Title");
    request.message = messagesDialog ? QStringLiteral("Select the folder.") : QString();
    request.confirmLabel = messagesDialog ? QStringLiteral("Allow") : QStringLiteral("Export Here");
    request.startDirectory = qstring(home.path());
    request.preselectedName = messagesDialog ? QStringLiteral("Messages") : QString();
    request.canCreateFolders = !messagesDialog;

    app::WidgetDialogs dialogs;
    std::optional<QString> chosen;
    QString message;
    bool messageShown = false;
    QString confirm;
    bool readOnly = true;
    const bool opened = answerModal([&] { chosen = dialogs.chooseFolder(request); },
                                    [&](QWidget* modal) {
                                      auto* chooser = qobject_cast<app::FileChooserDialog*>(modal);
                                      QVERIFY(chooser);
                                      auto* label = chooser->findChild<QLabel*>(QStringLiteral("fileChooserMessage"));
                                      message = label->text();
                                      messageShown = label->isVisibleTo(chooser);
                                      readOnly = chooser->fileDialog()->testOption(QFileDialog::ReadOnly);
                                      confirm = chooser->fileDialog()->labelText(QFileDialog::Accept);
                                      if (!accept) {
                                        chooser->reject();
                                        return;
                                      }
                                      if (!messagesDialog) chooser->fileDialog()->selectFile(QStringLiteral("Other"));
                                      // The dialog's own button box is searched and every button
                                      // with the accept role clicked, which acts as pressing the
                                      // confirm button.
                                      auto* buttons = chooser->fileDialog()->findChild<QDialogButtonBox*>();
                                      for (QAbstractButton* button : buttons->buttons()) {
                                        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
                                          button->click();
                                        }
                                      }
                                    });
    QVERIFY(opened);
    QCOMPARE(messageShown, messagesDialog);
    QCOMPARE(message, request.message);
    QCOMPARE(confirm, request.confirmLabel);
    QCOMPARE(readOnly, messagesDialog);
    if (!accept) {
      QVERIFY(!chosen);
      return;
    }
    // The pre-selected "Messages" is what "Allow" gives when nothing else is clicked.
    QCOMPARE(chosen.value_or(QString()), qstring(home.path() / (messagesDialog ? "Messages" : "Other")));
  }

  // After an export the status bar states its report's digest; File › Verify
  // an Export… checks a folder and shows what it found in a window.
  // Every finding is named, a folder that cannot be read among them.
  // A contacts file that cannot be read is named in an alert, and the names
  // chosen before stay in use.
  void anUnreadableContactsFileIsExplained() {
    TempDir dir;
    const QString previous = writeFile(dir, "before.vcf", "BEGIN:VCARD\r\nFN:Alice\r\nTEL:5551234567\r\nEND:VCARD\r\n");
    storeContactsSource(previous);
    // The explicit length of 12 keeps the embedded zero bytes, where a plain C string would stop
    // at the first.
    const QString utf16 = writeFile(dir, "utf16.vcf",
                                    QByteArray("\xFF\xFE"
                                               "B\0E\0G\0I\0N\0",
                                               12));
    Shell shell;
    shell.window->show();
    // Names and the stored source are set before the failing file is chosen, so the test can see
    // both remain after it.
    shell.model().setContactNames({{"5551234567", "Alice"}});
    shell.dialogs.fileAnswers.push_back(utf16);
    shell.action("chooseContactsAction")->trigger();
    QTRY_VERIFY(shell.window->findChild<QMessageBox*>(QStringLiteral("contactsAlert")));
    auto* alert = shell.window->findChild<QMessageBox*>(QStringLiteral("contactsAlert"));
    QTRY_VERIFY(alert->isVisible());
    QCOMPARE(alert->windowTitle(), QStringLiteral("Contacts Not Read"));
    QCOMPARE(alert->text(), QStringLiteral("Contacts Not Read"));
    QCOMPARE(alert->informativeText(), QStringLiteral("Cannot read contacts from ") + utf16 +
                                           QStringLiteral(": it is UTF-16 text; export the vCard file as UTF-8."));
    QCOMPARE(alert->buttons().size(), 1);
    // The ampersand is removed because a style may add a shortcut marker to the button text.
    QCOMPARE(alert->buttons().front()->text().remove(u'&'), QStringLiteral("OK"));
    QVERIFY(alert->grab().save(picturePath(QStringLiteral("contacts-alert.png"))));
    alert->buttons().front()->click();
    QTRY_VERIFY(!shell.window->findChild<QMessageBox*>(QStringLiteral("contactsAlert")));
    QVERIFY(!shell.model().contactsError());
    QCOMPARE(shell.model().contactNames().size(), std::size_t(1));
    // The unreadable file is never stored as the contacts source: the earlier one stays.
    QCOMPARE(app::ContactsService::storedSource(), std::optional<QString>(previous));
  }

  void exportDigestAndVerifyWindow() {
    TestFolder folder(FolderKind::messages);
    TempDir destination;
    Shell shell(folder.path());
    shell.window->show();
    QTRY_COMPARE(shell.model().phase(), Phase::ready());
    auto* label = shell.window->findChild<QLabel*>(QStringLiteral("lastExportLabel"));
    QVERIFY(label);
    // The status bar stays hidden until there is something to report.
    QVERIFY(!shell.window->statusBar()->isVisible());

    // Conversations are scanned by title to select the one with a single message.
    for (const Conversation& conversation : shell.model().conversations()) {
      if (shell.model().title(conversation) == QStringLiteral("bob@example.com")) {
        shell.model().setSelectedID(conversation.id);
      }
    }
    QTRY_COMPARE(shell.model().selectedMessages().size(), std::size_t(1));
    shell.dialogs.folderAnswers.push_back(qstring(destination.path()));
    shell.model().exportConversation();
    QTRY_VERIFY_WITH_TIMEOUT(!shell.model().isExporting(), 60000);
    QVERIFY(shell.model().lastExport());
    QCOMPARE(label->text(),
             QStringLiteral("Export saved. Report SHA-256: ") + shell.model().lastExport()->reportSHA256);
    QVERIFY(shell.window->statusBar()->isVisible());
    QVERIFY(shell.window->statusBar()->grab().save(picturePath(QStringLiteral("status-bar.png"))));

    // An untouched export.
    const QString exported = shell.model().lastExport()->folder;
    shell.dialogs.folderAnswers.push_back(exported);
    shell.action("verifyExportAction")->trigger();
    QCOMPARE(shell.dialogs.folderRequests.back().title, QStringLiteral("Choose an export to verify"));
    QTRY_VERIFY(shell.window->findChild<app::ExportCheckWindow*>());
    auto* window = shell.window->findChild<app::ExportCheckWindow*>();
    const QString headline = window->findChild<QLabel*>(QStringLiteral("exportCheckHeadline"))->text();
    QVERIFY2(headline.startsWith(QStringLiteral("Every file listed in verification.txt matches it (")),
             qPrintable(headline));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("exportCheckReportDigest"))->text(),
             QStringLiteral("Report SHA-256: ") + shell.model().lastExport()->reportSHA256);
    // With every file matching, no findings list is created at all.
    QVERIFY(!window->findChild<QListWidget*>());
    QVERIFY(window->grab().save(picturePath(QStringLiteral("verify-window-ok.png"))));
    window->close();
    QTRY_VERIFY(!shell.window->findChild<app::ExportCheckWindow*>());

    // One file changed and one added: each is named.
    QFile csv(QDir(exported).filePath(QStringLiteral("messages.csv")));
    QVERIFY(csv.open(QIODevice::Append));
    csv.write("x");
    csv.close();
    QFile extra(QDir(exported).filePath(QStringLiteral("notes.txt")));
    QVERIFY(extra.open(QIODevice::WriteOnly));
    extra.close();
    shell.dialogs.folderAnswers.push_back(exported);
    shell.action("verifyExportAction")->trigger();
    QTRY_VERIFY(shell.window->findChild<app::ExportCheckWindow*>());
    window = shell.window->findChild<app::ExportCheckWindow*>();
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("exportCheckHeadline"))->text(),
             QStringLiteral("The export does not match verification.txt: 1 file changed and 1 file not listed in "
                            "verification.txt."));
    auto* findings = window->findChild<QListWidget*>(QStringLiteral("exportCheckFindings"));
    QVERIFY(findings);
    QStringList lines;
    // Without the isolates the names are shown in (ExportCheckWindow_test checks those).
    for (int i = 0; i < findings->count(); ++i)
      lines << findings->item(i)->text().remove(QChar(0x2068)).remove(QChar(0x2069));
    QCOMPARE(lines, (QStringList{"Changed: messages.csv", "Not listed: notes.txt"}));
    QVERIFY(window->grab().save(picturePath(QStringLiteral("verify-window-changed.png"))));
    window->close();
    QTRY_VERIFY(!shell.window->findChild<app::ExportCheckWindow*>());

    // A folder without a report: the reason, and no digest.
    TempDir empty;
    shell.dialogs.folderAnswers.push_back(qstring(empty.path()));
    shell.action("verifyExportAction")->trigger();
    QTRY_VERIFY(shell.window->findChild<app::ExportCheckWindow*>());
    window = shell.window->findChild<app::ExportCheckWindow*>();
    QVERIFY(!window->findChild<QLabel*>(QStringLiteral("exportCheckHeadline"))->text().isEmpty());
    QVERIFY(!window->findChild<QLabel*>(QStringLiteral("exportCheckReportDigest")));
    QVERIFY(window->grab().save(picturePath(QStringLiteral("verify-window-unreadable.png"))));
    window->close();
  }

  // A settings file that is not a regular file (a named pipe, which nobody
  // writes to) is never opened: the window starts with the default settings
  // and says so in the status bar.
  void settingsThatAreNoRegularFileAreLeftAlone() {
    // The pipe takes the place of the settings file for the whole test and is removed when the
    // function returns.
    const QString file = app::applicationSettings().fileName();
    const NamedPipeInPlace pipe(file);
    QVERIFY(pipe.made());
    {
      Shell shell;
      shell.window->show();
      QVERIFY(QTest::qWaitForWindowExposed(shell.window.get()));
      QTest::qWait(20);
      QCOMPARE(shell.screen(), QStringLiteral("onboarding"));
      auto* notice = shell.window->findChild<QLabel*>(QStringLiteral("settingsNoticeLabel"));
      QVERIFY(notice);
      QVERIFY2(notice->text().contains(file), qPrintable(notice->text()));
      QVERIFY2(notice->text().contains(QStringLiteral("default settings")), qPrintable(notice->text()));
      QVERIFY(shell.window->statusBar()->isVisible());
    }
    // The watcher never saw a waiting reader, so nothing opened the settings file for reading.
    QVERIFY(!pipe.wasOpened());
  }
};

QTEST_MAIN(ShellTest)
#include "Shell_test.moc"
