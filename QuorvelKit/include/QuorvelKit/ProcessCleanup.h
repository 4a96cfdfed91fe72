// What an interrupted process leaves on disk, and how it goes.
//
// While a MessagesLibrary lives, its snapshot folder (a full copy of the
// Messages database) sits in the temporary directory, and so does the copy of
// a Contacts database while Contacts::loadNames reads it; while an export runs,
// the file being written (an attachment copy, the PDF, a CSV file) sits half
// written in the export folder, where it could pass for a finished one. All
// are registered, in storage reserved up front, for as long as they exist
// unfinished, so that a process that must end in the middle of its work can
// remove them first. The registry holds 64 items; beyond that an item is left
// to the normal clean-up (and, for snapshots and contacts copies, to the next
// start).
#pragma once

namespace quorvel::ProcessCleanup {

// Removes the snapshot folders of this process's live MessagesLibrary objects,
// the contacts copies being read and every export file still being written,
// without following links. Call it when the process ends in the middle of
// work whose results are then dropped: the application when it quits during
// an export. Afterwards a library can no longer read its snapshot and an
// export in progress fails; items registered after the call are not removed.
// Never throws. Async-signal-safe (system calls and lock-free
// atomics only), so a signal handler may call it as well.
void removeUnfinishedFiles() noexcept;

// Handles SIGINT, SIGTERM and SIGHUP by calling removeUnfinishedFiles() and
// then ending the process by the same signal with its default action, so the
// parent sees the usual status (128 + the signal number in a shell). A signal
// ignored when this is called stays ignored (nohup, background jobs). For
// command-line tools: call once, early in main(). Throws std::system_error
// when a handler cannot be installed.
void installSignalHandlers();

}  // namespace quorvel::ProcessCleanup
