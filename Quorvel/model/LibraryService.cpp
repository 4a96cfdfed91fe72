#include "model/LibraryService.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "QuorvelKit/MessagesLibrary.h"
#include "QuorvelKit/PDFExporter.h"
#include "QuorvelKit/SQLiteError.h"

namespace quorvel::app {

namespace {

// Workers that were released and are still finishing their queue. Never
// destroyed, so that a worker ending after the process began exiting finds it.
struct ReleasedWorkers {
  std::mutex mutex;
  std::condition_variable finished;
  int draining = 0;
};

ReleasedWorkers& releasedWorkers() {
  static auto* workers = new ReleasedWorkers;
  return *workers;
}

// Workers still being made, or made and not yet handed to the interface
// thread: held by no one and not released either, so they are counted apart
// until their handover has run or been dropped.
std::atomic<int> workersInTheMaking{0};

struct MakingWorker {
  MakingWorker() { ++workersInTheMaking; }
  ~MakingWorker() { --workersInTheMaking; }
  MakingWorker(const MakingWorker&) = delete;
  MakingWorker& operator=(const MakingWorker&) = delete;
};

// Hands `deliver` to the interface thread; it runs there only while the
// context object still exists.
void deliverTo(QPointer<QObject> context, std::function<void()> deliver) {
  QCoreApplication* application = QCoreApplication::instance();
  if (!application) return;
  QMetaObject::invokeMethod(
      application,
      [context = std::move(context), deliver = std::move(deliver)] {
        if (context) deliver();
      },
      Qt::QueuedConnection);
}

class ExportStopped : public std::runtime_error {
 public:
  ExportStopped() : std::runtime_error("The export was stopped before it was complete.") {}
};

}  // namespace

QString describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::filesystem::filesystem_error& fileError) {
    QString text = QString::fromStdString(fileError.code().message());
    if (!fileError.path1().empty()) {
      text += QStringLiteral(": ") + QString::fromStdString(fileError.path1().string());
    }
    return text;
  } catch (const std::exception& other) {
    return QString::fromUtf8(other.what());
  } catch (...) {
    return QStringLiteral("An unknown error occurred.");
  }
}

// The worker thread and its queue. The thread owns the library; it is touched
// only by the jobs of the queue.
struct LibraryService::Thread {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  bool released = false;
  std::unique_ptr<MessagesLibrary> library;

  static std::shared_ptr<Thread> start() {
    auto thread = std::make_shared<Thread>();
    std::thread([thread] { thread->loop(); }).detach();
    return thread;
  }

  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex);
      jobs.push_back(std::move(job));
    }
    wake.notify_one();
  }

  // The queue is finished first; then the library goes, and with it the snapshot.
  void release() {
    {
      std::lock_guard lock(releasedWorkers().mutex);
      ++releasedWorkers().draining;
    }
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    wake.notify_one();
  }

  void loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return !jobs.empty() || released; });
        if (jobs.empty()) break;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      job();
    }
    library.reset();
    std::lock_guard lock(releasedWorkers().mutex);
    --releasedWorkers().draining;
    releasedWorkers().finished.notify_all();
  }
};

LibraryService::LibraryService(std::shared_ptr<Thread> thread, SourceInfo source, QString folderURL)
    : thread_(std::move(thread)), source_(std::move(source)), folderURL_(std::move(folderURL)) {}

LibraryService::~LibraryService() { thread_->release(); }

void LibraryService::make(const QString& folderURL, QObject* context, std::function<void(Outcome<Pointer>)> done) {
  std::shared_ptr<Thread> thread = Thread::start();
  QPointer<QObject> guard(context);
  const std::filesystem::path folder(folderURL.toStdString());
  auto making = std::make_shared<MakingWorker>();
  thread->post([thread, folder, folderURL, guard, making, done = std::move(done)]() mutable {
    // Releases the thread unless a worker handle took it over, which happens
    // only when the result reached a living context.
    struct Handover {
      std::shared_ptr<Thread> thread;
      ~Handover() {
        if (thread) thread->release();
      }
    };
    try {
      thread->library = std::make_unique<MessagesLibrary>(folder);
      SourceInfo source(*thread->library);
      auto handover = std::make_shared<Handover>();
      handover->thread = thread;
      deliverTo(guard, [handover, making, source = std::move(source), folderURL, done = std::move(done)] {
        Pointer service(new LibraryService(std::move(handover->thread), source, folderURL));
        done(Outcome<Pointer>{std::move(service), {}});
      });
    } catch (...) {
      const QString error = describe(std::current_exception());
      thread->release();
      deliverTo(guard, [error, done = std::move(done)] { done(Outcome<Pointer>{std::nullopt, error}); });
    }
  });
}

template <typename Result>
void LibraryService::run(std::function<Result(MessagesLibrary&)> work, QObject* context,
                         std::function<void(Result)> done) {
  QPointer<QObject> guard(context);
  Thread* thread = thread_.get();
  // The queue holds the only strong reference it needs: the thread object
  // outlives its own loop through the reference captured at start().
  thread_->post([thread, guard, work = std::move(work), done = std::move(done)]() mutable {
    Result result = work(*thread->library);
    deliverTo(guard, [result = std::move(result), done = std::move(done)]() mutable { done(std::move(result)); });
  });
}

void LibraryService::conversations(QObject* context, std::function<void(Outcome<std::vector<Conversation>>)> done) {
  using Result = Outcome<std::vector<Conversation>>;
  run<Result>(
      [](MessagesLibrary& library) {
        try {
          return Result{library.conversations(), {}};
        } catch (...) {
          return Result{std::nullopt, describe(std::current_exception())};
        }
      },
      context, std::move(done));
}

void LibraryService::load(const Conversation& in, std::optional<Instant> from, std::optional<Instant> to,
                          QObject* context, std::function<void(Outcome<MessageLoad>)> done) {
  using Result = Outcome<MessageLoad>;
  run<Result>(
      [in, from, to](MessagesLibrary& library) {
        try {
          return Result{library.load(in, from, to), {}};
        } catch (...) {
          return Result{std::nullopt, describe(std::current_exception())};
        }
      },
      context, std::move(done));
}

void LibraryService::ownerIdentifier(const Conversation& in, QObject* context,
                                     std::function<void(std::optional<std::string>)> done) {
  run<std::optional<std::string>>(
      [in](MessagesLibrary& library) -> std::optional<std::string> {
        try {
          return library.ownerIdentifier(in);
        } catch (...) {
          return std::nullopt;
        }
      },
      context, std::move(done));
}

void LibraryService::renderPreview(const Conversation& conversation, std::vector<Message> messages,
                                   ExportOptions options, QObject* context,
                                   std::function<void(Outcome<ExportResult>)> done) {
  using Result = Outcome<ExportResult>;
  run<Result>(
      [conversation, messages = std::move(messages), options = std::move(options),
       source = source_](MessagesLibrary&) mutable {
        try {
          PDFExporter exporter(conversation, std::move(messages), std::move(options), source);
          return Result{exporter.render(), {}};
        } catch (...) {
          return Result{std::nullopt, describe(std::current_exception())};
        }
      },
      context, std::move(done));
}

void LibraryService::exportBundle(const Conversation& conversation,
                                  std::shared_ptr<const std::vector<Message>> messages, ExportOptions options, const QString& into, const std::string& name,
                                  std::shared_ptr<std::atomic<bool>> stop, QObject* context,
                                  std::function<void(Outcome<ExportBundle::Summary>)> done) {
  using Result = Outcome<ExportBundle::Summary>;
  run<Result>(
      [conversation, messages = std::move(messages), options = std::move(options), source = source_,
       destination = std::filesystem::path(into.toStdString()), name, stop](MessagesLibrary&) {
        try {
          const ExportBundle::ProgressHandler progress = [stop](const ExportBundle::WriteProgress&) {
            if (stop && stop->load()) throw ExportStopped();
          };
          return Result{ExportBundle::write(conversation, *messages, options, source, destination, name, progress),
                        {}};
        } catch (...) {
          return Result{std::nullopt, describe(std::current_exception())};
        }
      },
      context, std::move(done));
}

void LibraryService::waitForReleasedWorkers() {
  // A worker being made reaches its owner through the event loop; let those
  // handovers through first (at the end of the process there is no owner
  // left, so the worker is released and joins the ones waited for below).
  while (workersInTheMaking.load() > 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::unique_lock lock(releasedWorkers().mutex);
  releasedWorkers().finished.wait(lock, [] { return releasedWorkers().draining == 0; });
}

}  // namespace quorvel::app
