#include "QuorvelKit/LibraryLogging.h"

#include <glib.h>

#include <mutex>

namespace quorvel {

namespace {

GLogWriterOutput writeLibraryLog(GLogLevelFlags level, const GLogField* fields, gsize fieldCount, gpointer data) {
  if ((level & (G_LOG_FLAG_FATAL | G_LOG_LEVEL_ERROR)) != 0) {
    return g_log_writer_default(level, fields, fieldCount, data);
  }
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

void installLibraryLogHandler() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    // Old-style messages reach the writer through GLib's default handler,
    // unless a domain has a handler of its own, which nothing here sets.
    g_log_set_writer_func(writeLibraryLog, nullptr, nullptr);
  });
}

}  // namespace quorvel
