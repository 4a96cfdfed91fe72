// Writing whole files, with the platform's file errors on failure.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "support/FileDescriptor.h"

namespace quorvel::detail {

// A folder held open, and the path it was opened at. What is made through it
// lands in that folder whatever its path leads to meanwhile (the folder
// renamed, a link put in its place); the path only names it in errors and in
// the registry of files to remove when the process is ended.
struct OpenFolder {
  FileDescriptor descriptor;
  std::filesystem::path path;
};

// Writes all of `bytes` to `fd`, again after interruptions and short writes;
// 0 or the errno of the failing write.
int writeAll(int fd, std::string_view bytes);

// Opens the existing folder at `path`, following links on the way and at its
// end as the caller named it; an empty path is the working folder. Throws
// std::filesystem::filesystem_error.
OpenFolder openFolder(const std::filesystem::path& path);

// Makes the new folder `name` inside `parent` and opens it, never through a
// link: fails with EEXIST when any item has that name, and with ELOOP or
// ENOTDIR when what was made is replaced before it is opened. Throws
// std::filesystem::filesystem_error.
OpenFolder makeFolder(const OpenFolder& parent, const std::string& name);

// Opens the file `name` inside `folder` for reading, never through a link and
// never waiting on a pipe. Throws std::filesystem::filesystem_error.
FileDescriptor openFile(const OpenFolder& folder, const std::string& name);

// What writeAtomically does with an item that is already at the path.
enum class ExistingItem { replace, keep };

// The name of a temporary file beside `name`: a dot, the name, a dot and six
// random letters or digits. A long name is cut for it so that it stays within
// the 255-byte limit.
std::string temporaryName(const std::string& name);

// Moves the finished file `temporary` in the folder `fromFolder` to `name` in
// `toFolder` (descriptors, on one file system); 0 or an errno. With
// ExistingItem::keep it moves only while nothing is there, in one step, so
// that an item made meanwhile is not replaced either (EEXIST).
int moveIntoPlace(int fromFolder, const std::string& temporary, int toFolder, const std::string& name,
                  ExistingItem existing);

// Writes `bytes` to a temporary file beside `name` in `folder` and renames it
// onto `name`, so that `name` either holds the whole text or is untouched.
// With ExistingItem::keep an item already there (or made there meanwhile) is
// never replaced: the call fails with EEXIST. Throws
// std::filesystem::filesystem_error with the errno of the failing call; the
// temporary file is removed on failure. `betweenChunks`, when set, is called
// after each 1 MiB written but the last; what it throws leaves the call once
// the temporary file is removed, and `name` is untouched.
void writeAtomically(const OpenFolder& folder, const std::string& name, std::string_view bytes,
                     ExistingItem existing = ExistingItem::replace, const std::function<void()>& betweenChunks = {});

// Makes the file `name` in `folder` from what `fill` writes to the descriptor
// of a new temporary file beside it (returning 0 or an errno), then moves it
// onto `name` as writeAtomically does, readable by everyone. Throws
// std::filesystem::filesystem_error with the errno of the failing step; the
// temporary file is removed on failure, also when `fill` throws.
void writeThroughTemporaryFile(const OpenFolder& folder, const std::string& name, ExistingItem existing,
                               const std::function<int(int fd)>& fill);

// The same for the file at `path`, in the folder its parent path names.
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
// it, so a named pipe never blocks. The copy is made in a temporary file beside
// `to` and renamed onto it when whole, so on failure nothing is left and
// nothing else is touched. `first` is the first method tried (tests use it to
// reach the fallbacks). Throws std::filesystem::filesystem_error with the errno
// of the failing call.
void copyNewFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 CopyMethod first = CopyMethod::copyFileRange);

// Receives the bytes of a copy piece by piece, in order.
using ChunkHandler = std::function<void(std::string_view piece)>;

// Copies like copyNewFile, always through a buffer of this process, and hands
// each piece of at most 1 MiB to `written` once it is in the copy, so that
// what `written` sees is exactly what the copy holds: one read of the source
// serves both. What `written` throws leaves the call, and nothing is left at
// `to`.
void copyNewFileThrough(const std::filesystem::path& from, const std::filesystem::path& to,
                        const ChunkHandler& written);

// The same from a file that is already open for reading: copies what `from`
// holds from its current offset, and names `fromName` in errors. The
// descriptor stays open.
void copyNewFile(int from, const std::filesystem::path& fromName, const std::filesystem::path& to,
                 CopyMethod first = CopyMethod::copyFileRange);

// The same into the file `name` inside `folder`.
void copyNewFile(int from, const std::filesystem::path& fromName, const OpenFolder& folder, const std::string& name,
                 CopyMethod first = CopyMethod::copyFileRange);

}  // namespace quorvel::detail
