#include "model/LibraryService.h"

#include <QCoreApplication>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "QuorvelKit/MessagesLibrary.h"
#include "QuorvelKit/PDFExporter.h"
#include "QuorvelKit/SQLiteError.h"
#include "model/ExportProgress.h"
#include "model/RunInBackground.h"

namespace quorvel::app {

namespace {

// The workers the process may have to wait for. Never destroyed, so that a
// worker ending after the process began exiting finds it.
struct WorkerCensus {
  std::mutex mutex;
  std::condition_variable changed;
  // Made and still opening their library: not yet handed over, nor released.
  int opening = 0;
  // Released and still finishing their queue.
  int draining = 0;

  void add(int WorkerCensus::*count) {
    std::lock_guard lock(mutex);
    ++(this->*count);
  }
  void remove(int WorkerCensus::*count) {
    {
      std::lock_guard lock(mutex);
      --(this->*count);
    }
    changed.notify_all();
  }
  void waitUntilNone(int WorkerCensus::*count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this, count] { return this->*count == 0; });
  }
};

WorkerCensus& census() {
  static auto* workers = new WorkerCensus;
  return *workers;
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
  // The queue as a runner for runInBackground.
  BackgroundRunner runner;

  static std::shared_ptr<Thread> start() {
    auto thread = std::make_shared<Thread>();
    // The queue holds no reference to the thread object: it outlives its own
    // loop through the one captured here.
    thread->runner = [raw = thread.get()](std::function<void()> job) { raw->post(std::move(job)); };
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
    census().add(&WorkerCensus::draining);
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
    census().remove(&WorkerCensus::draining);
  }
};

LibraryService::LibraryService(std::shared_ptr<Thread> thread, SourceInfo source, QString folderURL)
    : thread_(std::move(thread)), source_(std::move(source)), folderURL_(std::move(folderURL)) {}

LibraryService::~LibraryService() { thread_->release(); }

void LibraryService::make(const QString& folderURL, QObject* context, std::function<void(Outcome<Pointer>)> done) {
  // Releases the thread unless a worker handle took it over, which happens
  // only when the result reached a living context.
  struct Handover {
    std::shared_ptr<Thread> thread;
    ~Handover() {
      if (thread) thread->release();
    }
  };
  // Copied on its way to the interface thread, so the handover is shared.
  struct Opened {
    std::shared_ptr<Handover> handover;
    std::optional<SourceInfo> source;
    QString error;
  };
  std::shared_ptr<Thread> thread = Thread::start();
  census().add(&WorkerCensus::opening);
  // Counted as opening until the handover is on its way, which happens when
  // the job, delivery included, has run.
  const BackgroundRunner opening = [thread](std::function<void()> job) {
    thread->post([job = std::move(job)] {
      job();
      census().remove(&WorkerCensus::opening);
    });
  };
  runInBackground<Opened>(
      context,
      [thread, folder = std::filesystem::path(folderURL.toStdString())]() -> Opened {
        try {
          thread->library = std::make_unique<MessagesLibrary>(folder);
          auto handover = std::make_shared<Handover>();
          handover->thread = thread;
          return Opened{std::move(handover), SourceInfo(*thread->library), {}};
        } catch (...) {
          thread->release();
          return Opened{nullptr, std::nullopt, describe(std::current_exception())};
        }
      },
      [folderURL, done = std::move(done)](Opened opened) {
        if (!opened.source) {
          done(Outcome<Pointer>{std::nullopt, opened.error});
          return;
        }
        Pointer service(new LibraryService(std::move(opened.handover->thread), *opened.source, folderURL));
        done(Outcome<Pointer>{std::move(service), {}});
      },
      opening);
}

template <typename Result>
void LibraryService::run(std::function<Result(MessagesLibrary&)> work, QObject* context,
                         std::function<void(Result)> done) {
  Thread* thread = thread_.get();
  runInBackground<Result>(
      context, [thread, work = std::move(work)] { return work(*thread->library); }, std::move(done), thread->runner);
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
                                  std::shared_ptr<const std::vector<Message>> messages, ExportOptions options,
                                  const QString& into, const std::string& name, std::shared_ptr<std::atomic<bool>> stop,
                                  QObject* context, std::function<void(ExportBundle::WriteProgress)> progress,
                                  std::function<void(Outcome<ExportBundle::Summary>)> done) {
  using Result = Outcome<ExportBundle::Summary>;
  run<Result>(
      [conversation, messages = std::move(messages), options = std::move(options), source = source_,
       destination = std::filesystem::path(into.toStdString()), name, stop, receiver = QPointer<QObject>(context),
       progress = std::move(progress)](MessagesLibrary&) {
        try {
          ProgressThrottle throttle;
          const ExportBundle::ProgressHandler report = [&](const ExportBundle::WriteProgress& reached) {
            if (stop && stop->load()) throw ExportStopped();
            if (progress && throttle.shouldShow(reached))
              deliverTo(receiver, [progress, reached] { progress(reached); });
          };
          return Result{ExportBundle::write(conversation, *messages, options, source, destination, name, report), {}};
        } catch (...) {
          return Result{std::nullopt, describe(std::current_exception())};
        }
      },
      context, std::move(done));
}

void LibraryService::waitForReleasedWorkers() {
  census().waitUntilNone(&WorkerCensus::opening);
  // The handovers of the workers that finished opening are waiting in the
  // interface thread's queue: each goes to its asker, or is released.
  if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents();
  census().waitUntilNone(&WorkerCensus::draining);
}

}  // namespace quorvel::app
