// Threads that live for the whole process and share out numbered tasks. The
// transcript's text layout runs on them: a pango font map and context are
// made once per thread and kept, so a render does not pay for font set-up
// again, and the fonts that the typeset lines of a render hold stay valid
// after the layout is done (the lines are drawn later, on the caller's thread,
// when no worker touches them any more).
#pragma once

#include <cstddef>
#include <functional>

namespace quorvel::detail {

// The number of threads a run may use, the calling thread included: the
// cores the machine reports, at least 1.
std::size_t workerThreadCount();

// Calls task(i) for every i in [0, count) on up to `threads` threads (the
// calling thread and pool threads) and returns when all calls have returned.
// Tasks are handed out in ascending order, each to the next free thread. The
// first exception a task throws is rethrown here once every task has ended;
// the tasks after it are skipped. Runs of different callers take turns: one
// run at a time uses the pool, so a task must not start a run of its own.
void runOnWorkers(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& task);

}  // namespace quorvel::detail
