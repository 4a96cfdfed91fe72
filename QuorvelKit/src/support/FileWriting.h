// Writing whole files, with the platform's file errors on failure.
#pragma once

#include <filesystem>
#include <string_view>

namespace quorvel::detail {

// Writes `bytes` to a new file at `path` in one pass; refuses to replace an
// existing item. Throws std::filesystem::filesystem_error.
void writeNewFile(const std::filesystem::path& path, std::string_view bytes);

// Writes `bytes` to a temporary file beside `path` and renames it onto `path`,
// so that `path` either holds the whole text or is untouched. Throws
// std::filesystem::filesystem_error; the temporary file is removed on failure.
void writeAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quorvel::detail
