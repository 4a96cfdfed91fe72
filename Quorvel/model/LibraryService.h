// The serial library worker: one thread per open Messages library, running its
// operations one at a time in the order they are asked for, never interrupting
// one. Every use of the library, its database connection, the PDF renderer and
// the export writer goes through here, so none of them is ever used from two
// threads.
//
// Each operation runs through runInBackground: its result comes back as a
// copied value on the interface thread, and is dropped when the `context`
// object passed with the request has gone. Releasing the worker (destroying
// this handle) never blocks: the operations already asked for still run, then
// the library is destroyed on the worker thread, which removes its snapshot,
// and the thread ends.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuorvelKit/ExportBundle.h"
#include "QuorvelKit/ExportOptions.h"
#include "QuorvelKit/Model.h"

namespace quorvel {
class MessagesLibrary;
}

namespace quorvel::app {

// A value or the readable description of the error that took its place.
template <typename T>
struct Outcome {
  std::optional<T> value;
  QString error;

  bool ok() const { return value.has_value(); }
};

// The readable text of an error thrown by the library: the library's own
// description, or for a file error the system's message and the path it names.
QString describe(const std::exception_ptr& error);

class LibraryService {
 public:
  using Pointer = std::shared_ptr<LibraryService>;

  // Makes a new worker thread and opens the library on it (taking the snapshot,
  // which may take long); `done` receives the worker, or the error of opening.
  static void make(const QString& folderURL, QObject* context, std::function<void(Outcome<Pointer>)> done);

  ~LibraryService();
  LibraryService(const LibraryService&) = delete;
  LibraryService& operator=(const LibraryService&) = delete;

  // The snapshot facts of the open library, with the default exportedBy.
  const SourceInfo& source() const { return source_; }
  // The Messages folder the library was opened on.
  const QString& folderURL() const { return folderURL_; }

  void conversations(QObject* context, std::function<void(Outcome<std::vector<Conversation>>)> done);
  void load(const Conversation& in, std::optional<Instant> from, std::optional<Instant> to, QObject* context,
            std::function<void(Outcome<MessageLoad>)> done);
  // Absent on any error.
  void ownerIdentifier(const Conversation& in, QObject* context, std::function<void(std::optional<std::string>)> done);
  void renderPreview(const Conversation& conversation, std::vector<Message> messages, ExportOptions options,
                     QObject* context, std::function<void(Outcome<ExportResult>)> done);
  // Writes an export folder (ExportBundle::write). `stop`, set to true from any
  // thread, ends the writing with an error at the next point it is looked at:
  // while the PDF is laid out and before each of its pages is drawn (nothing
  // is written then), before and after each attachment copy, between the
  // records of messages.csv and the megabytes of each CSV file written (the
  // file being made is left out whole), and between the megabytes the
  // report's digests read. What a stopped or failed export wrote by then
  // stays in its folder, which has no verification.txt; only a file that
  // failed or stopped midway is removed.
  // `progress` gets, on the interface thread while `context` lives and
  // before `done`, the writer's reports that change what is shown
  // (ProgressThrottle).
  void exportBundle(const Conversation& conversation, std::shared_ptr<const std::vector<Message>> messages,
                    ExportOptions options, const QString& into, const std::string& name,
                    std::shared_ptr<std::atomic<bool>> stop, QObject* context,
                    std::function<void(ExportBundle::WriteProgress)> progress,
                    std::function<void(Outcome<ExportBundle::Summary>)> done);

  // Waits until every worker released so far has finished its operations and
  // destroyed its library. A worker still opening its library is waited for
  // first, and then handed over: to its asker when that still exists (it is
  // not released then), else released and waited for with the others. For the
  // end of the process and for tests; call it on the interface thread.
  static void waitForReleasedWorkers();

 private:
  struct Thread;
  LibraryService(std::shared_ptr<Thread> thread, SourceInfo source, QString folderURL);

  // Runs `work` on the worker with the library; hands its result to `done` on
  // the interface thread while `context` lives.
  template <typename Result>
  void run(std::function<Result(MessagesLibrary&)> work, QObject* context, std::function<void(Result)> done);

  std::shared_ptr<Thread> thread_;
  SourceInfo source_;
  QString folderURL_;
};

}  // namespace quorvel::app
