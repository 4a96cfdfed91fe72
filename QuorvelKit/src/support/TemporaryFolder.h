// Where private temporary copies are made.
#pragma once

#include <filesystem>

namespace quorvel::detail {

// The folder named by TMPDIR when it is set and not empty, else /tmp. Throws
// std::filesystem::filesystem_error (ENOTDIR) when that is not a folder.
std::filesystem::path temporaryFolder();

// temporaryFolder(), or /tmp when that is `source` or lies below it (links
// resolved on both sides), so that a copy never changes the folder it is
// taken from. Throws std::filesystem::filesystem_error as temporaryFolder
// does, and (EINVAL) when /tmp lies inside `source` too.
std::filesystem::path temporaryFolderOutside(const std::filesystem::path& source);

}  // namespace quorvel::detail
