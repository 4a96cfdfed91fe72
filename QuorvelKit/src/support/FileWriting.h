// Writing whole files, with the platform's file errors on failure.
#pragma once

#include <filesystem>
#include <string_view>

namespace quorvel::detail {

// What writeAtomically does with an item that is already at the path.
enum class ExistingItem { replace, keep };

// Writes `bytes` to a temporary file beside `path` and renames it onto `path`,
// so that `path` either holds the whole text or is untouched. With
// ExistingItem::keep an item already at `path` (or made there meanwhile) is
// never replaced: the call fails with EEXIST. Throws
// std::filesystem::filesystem_error with the errno of the failing call; the
// temporary file is removed on failure.
void writeAtomically(const std::filesystem::path& path, std::string_view bytes,
                     ExistingItem existing = ExistingItem::replace);

// How copyNewFile moves bytes: the kernel's in-file copy, then sendfile, then a
// plain read/write loop with a 1 MiB buffer. Each is tried in turn when the
// kernel says the one before cannot serve these two files.
enum class CopyMethod { copyFileRange, sendFile, readWrite };

// Copies the regular file `from` to a new file `to` with the same permission
// bits (rwx for owner, group and others), without reading it into memory.
// Refuses to replace an existing item (EEXIST) and refuses a source that is not
// a regular file (EISDIR for a folder, ENOTSUP otherwise) without waiting on
// it, so a named pipe never blocks. On failure the partly written `to` is
// removed and nothing else is touched. `first` is the first method tried (tests
// use it to reach the fallbacks). Throws std::filesystem::filesystem_error with
// the errno of the failing call.
void copyNewFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 CopyMethod first = CopyMethod::copyFileRange);

// The same from a file that is already open for reading: copies what `from`
// holds from its current offset, and names `fromName` in errors. The
// descriptor stays open.
void copyNewFile(int from, const std::filesystem::path& fromName, const std::filesystem::path& to,
                 CopyMethod first = CopyMethod::copyFileRange);

}  // namespace quorvel::detail
