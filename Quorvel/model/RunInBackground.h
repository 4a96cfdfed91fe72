// Work away from the interface thread, with its result handed back there.
// Every piece of background work of the application goes through here: the
// library worker's operations, checking an export and reading contacts.
//
// The result is delivered through the application object, never through the
// object that asked, so that the asking object may be deleted at any moment
// on the interface thread; it is checked there, just before the delivery runs.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <utility>

namespace quorvel::app {

// Hands `deliver` to the interface thread (the application object's). It runs
// there only while `context` still exists; without an application object it
// is dropped at once. May be called from any thread.
void deliverTo(QPointer<QObject> context, std::function<void()> deliver);

// Somewhere a job can run: takes the job and runs it once, later, on a thread
// other than the caller's.
using BackgroundRunner = std::function<void(std::function<void()> job)>;

// Qt's shared thread pool as a runner.
const BackgroundRunner& sharedPool();

// Runs `work` through `runner` and hands what it returns to `done` on the
// interface thread while `context` lives; a context deleted meanwhile drops
// the result. `work` must not throw: a failure is part of its result. A
// result that a newer task made stale is dropped with TaskGeneration.
template <typename Result>
void runInBackground(QObject* context, std::function<Result()> work, std::function<void(Result)> done,
                     const BackgroundRunner& runner = sharedPool()) {
  runner([context = QPointer<QObject>(context), work = std::move(work), done = std::move(done)]() mutable {
    deliverTo(std::move(context), [result = work(), done = std::move(done)]() mutable { done(std::move(result)); });
  });
}

}  // namespace quorvel::app
