// Ends the event loop on SIGTERM, SIGINT or SIGHUP (a logout, Ctrl+C in the
// terminal), so that the normal way out runs: the library worker is released
// and waited for, which removes the private snapshot of the Messages database
// from the temporary folder instead of leaving it there.
#pragma once

#include <QObject>
#include <functional>

namespace quorvel::app {

// Runs `quit` on the thread of `context` after one of the signals arrives.
void onTerminationSignals(QObject* context, std::function<void()> quit);

}  // namespace quorvel::app
