// Removing a folder tree without following links, with system calls only.
#pragma once

namespace quorvel::detail {

// Removes the entry `name` of the folder open as `parent` (or AT_FDCWD with an
// absolute or working-directory-relative `name`). A folder is emptied first,
// its subfolders opened with O_NOFOLLOW, so a link anywhere in the tree is
// removed itself and what it points to is never touched. Nesting deeper than
// 32 folders is left in place. Returns true when the entry is gone, whether
// removed here or absent already. Uses only system calls on stack buffers and
// keeps errno, so a signal handler may call it.
bool removeTreeAt(int parent, const char* name) noexcept;

// Removes everything inside the folder open as `folder`, which stays. Same
// rules as removeTreeAt; returns true when the folder was emptied.
bool removeContents(int folder) noexcept;

}  // namespace quorvel::detail
