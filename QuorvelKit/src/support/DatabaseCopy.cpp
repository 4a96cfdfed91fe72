#include "support/DatabaseCopy.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "support/FileWriting.h"
#include "support/SystemFacts.h"
#include "support/TemporaryFolder.h"

namespace quorvel::detail {

namespace fs = std::filesystem;

DatabaseCopy::DatabaseCopy(const fs::path& database, std::string_view label) {
  folder_ = temporaryFolder() / ("Quorvel-" + std::string(label) + "-" + randomUUID());
  // Only this user may read what is copied (an address book, a message store).
  if (::mkdir(folder_.c_str(), 0700) != 0) {
    throw fs::filesystem_error("cannot make a private folder", folder_,
                               std::error_code(errno, std::generic_category()));
  }
  path_ = folder_ / database.filename();
  try {
    for (const char* suffix : {"", "-wal", "-shm"}) {
      const fs::path source = database.string() + suffix;
      std::error_code error;
      if (*suffix != '\0' && !fs::exists(fs::symlink_status(source, error))) continue;
      copyNewFile(source, path_.string() + suffix);
    }
  } catch (...) {
    removeFolder();
    throw;
  }
}

DatabaseCopy::~DatabaseCopy() { removeFolder(); }

void DatabaseCopy::removeFolder() noexcept {
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

}  // namespace quorvel::detail
