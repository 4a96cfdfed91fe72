// Keeping exports out of the Messages folder, which is only ever read.
#include <sys/stat.h>

#include "QuorvelKit/ExportBundle.h"
#include "support/RealPath.h"

namespace quorvel::ExportBundle {

namespace fs = std::filesystem;

namespace {

std::string absolutePath(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  return (error ? path : absolute).lexically_normal().string();
}

bool sameItem(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the folder itself is one of the existing folders on the way down to
// `resolved`: this also catches a second mount of the folder (a bind mount),
// which no path comparison shows.
bool passesThrough(const std::string& resolved, const struct stat& folder) {
  std::string path = "/";
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && sameItem(info, folder)) return true;
  for (const auto component : detail::pathComponents(resolved)) {
    if (path.size() > 1) path += '/';
    path += component;
    if (::stat(path.c_str(), &info) != 0) return false;
    if (sameItem(info, folder)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> destinationRefusal(const fs::path& destination, const fs::path& messagesFolder) {
  const std::string shownDestination = absolutePath(destination);
  const std::string shownFolder = absolutePath(messagesFolder);
  const std::string resolvedDestination = detail::resolvedPath(shownDestination);
  const std::string resolvedFolder = detail::resolvedPath(shownFolder);
  if (resolvedDestination.empty() || resolvedFolder.empty()) {
    // Links that loop or cannot be read: where the path leads is unknown.
    return "The symbolic links of \u201C" + shownDestination + "\u201D or \u201C" + shownFolder +
           "\u201D cannot be followed, so the destination cannot be shown to lie outside the Messages folder. "
           "Choose another destination.";
  }
  struct stat folder {};
  const bool inside = detail::isAtOrUnder(resolvedDestination, resolvedFolder) ||
                      (::stat(shownFolder.c_str(), &folder) == 0 && passesThrough(resolvedDestination, folder));
  if (!inside) return std::nullopt;
  return "\u201C" + shownDestination + "\u201D lies in the Messages folder \u201C" + shownFolder +
         "\u201D, which Quorvel only reads. Choose a destination outside that folder.";
}

}  // namespace quorvel::ExportBundle
