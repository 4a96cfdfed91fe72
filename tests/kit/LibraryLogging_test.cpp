// Messages the libraries log through GLib stay off standard error once the
// kit's handler is installed, whatever their domain, level or API.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "QuorvelKit/LibraryLogging.h"
#include "TempDir.h"

namespace quorvel {
namespace {

// Everything written to file descriptor 2 while `body` runs.
template <typename Body>
std::string standardErrorOf(Body body) {
  testing::TempDir dir;
  const auto file = dir / "stderr";
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  const int capture = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(capture, STDERR_FILENO);
  ::close(capture);
  body();
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::stringstream text;
  text << std::ifstream(file).rdbuf();
  return text.str();
}

TEST(LibraryLoggingTest, GLibMessagesOfEveryKindAreKeptOffStandardError) {
  installLibraryLogHandler();
  installLibraryLogHandler();  // a second call changes nothing
  const std::string written = standardErrorOf([] {
    g_warning("a loader's warning without a domain");
    g_log("GdkPixbuf", G_LOG_LEVEL_WARNING, "Unsupported file-type: %s", "Unspecified");
    g_log("Pango", G_LOG_LEVEL_CRITICAL, "a critical message");
    g_message("a message");
    g_log_structured("GLib", G_LOG_LEVEL_WARNING, "MESSAGE", "a structured warning");
    EXPECT_EQ(::write(STDERR_FILENO, "own words\n", 10), 10);
  });
  // The program's own writes still arrive; nothing of the libraries does.
  EXPECT_EQ(written, "own words\n");
}

}  // namespace
}  // namespace quorvel
