// The few texts of the transcript that name the machine the Messages folder is
// read on. On macOS that is the Mac the folder belongs to; elsewhere the folder
// was copied from a Mac to this computer, and saying "this Mac" would be false.
#pragma once

namespace quorvel::pdf::wording {

#if defined(__APPLE__)
// The cover's "Source" row: "The Messages database (chat.db) on …".
inline constexpr const char* kSourceLocation = "this Mac";
// The cover's "Reading notes": "Messages deleted from … before export".
inline constexpr const char* kDeletedFrom = "this Mac";
// The attachment note of a missing file.
inline constexpr const char* kFileNotAvailable = " \u2014 file not available on this Mac";
// The cover's owner line among the participants: "Me — owner of …".
inline constexpr const char* kOwnerOf = "this Mac";
#else
inline constexpr const char* kSourceLocation = "this computer";
inline constexpr const char* kDeletedFrom = "the Mac";
inline constexpr const char* kFileNotAvailable = " \u2014 file not available on this computer";
// The owner of the Messages folder owns the Mac it came from, not this computer.
inline constexpr const char* kOwnerOf = "the Mac";
#endif

}  // namespace quorvel::pdf::wording
