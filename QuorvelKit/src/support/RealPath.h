// Where a path really leads: its components and its links followed by hand,
// so that links whose target does not exist are judged by where they point.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::detail {

// The non-empty components of a path split at "/".
std::vector<std::string_view> pathComponents(std::string_view path);

// The absolute `path` with every symbolic link resolved, also links whose
// target does not exist (their target is followed as written, so a dangling
// link that points out of a folder is seen to point out of it). A component
// that cannot be looked at (missing, behind a file, not searchable) is kept as
// written. Empty when a link cannot be read or links loop.
std::string resolvedPath(const std::string& path);

// Whether `path` is `folder` or lies below it; both are resolved paths
// without a trailing "/".
bool isAtOrUnder(std::string_view path, std::string_view folder);

}  // namespace quorvel::detail
