#include "support/TemporaryFolder.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "support/RealPath.h"

namespace quorvel::detail {

namespace fs = std::filesystem;

namespace {

const fs::path kSystemFolder = "/tmp";

fs::path requireFolder(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    throw fs::filesystem_error("The temporary folder is not a folder", folder,
                               std::make_error_code(std::errc::not_a_directory));
  }
  return folder;
}

// A path that cannot be resolved (looping links) counts as inside, so that
// the choice falls to /tmp.
bool liesInside(const fs::path& path, const std::string& resolvedSource) {
  const std::string resolved = resolvedPath(fs::absolute(path).string());
  return resolved.empty() || isAtOrUnder(resolved, resolvedSource);
}

}  // namespace

fs::path temporaryFolder() {
  // secure_getenv, as the standard library's own lookup: a set-user-ID
  // process does not take its folder from the caller.
  const char* named = ::secure_getenv("TMPDIR");
  return requireFolder(named != nullptr && *named != '\0' ? fs::path(named) : kSystemFolder);
}

fs::path temporaryFolderOutside(const fs::path& source) {
  const std::string resolvedSource = resolvedPath(fs::absolute(source).string());
  const fs::path chosen = temporaryFolder();
  if (!liesInside(chosen, resolvedSource)) return chosen;
  if (liesInside(kSystemFolder, resolvedSource)) {
    throw fs::filesystem_error("No temporary folder lies outside the folder", source,
                               std::make_error_code(std::errc::invalid_argument));
  }
  return requireFolder(kSystemFolder);
}

}  // namespace quorvel::detail
