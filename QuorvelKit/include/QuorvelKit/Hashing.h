// SHA-256 of files: the one digest function whose output the system records.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace quorvel::Hashing {

// The SHA-256 of the file's contents as 64 lowercase hexadecimal characters.
// Reads in 1 MiB chunks, so memory stays bounded whatever the file size.
// Throws std::filesystem::filesystem_error when the file cannot be opened or
// read; no partial digest is returned. Thread-safe.
std::string sha256Hex(const std::filesystem::path& file);

// The same for a file already open for reading: what it holds from its
// current offset to its end. `name` is the path named in errors; the
// descriptor stays open. `betweenChunks`, when set, is called after each chunk,
// before the next read; what it throws leaves the call, with no digest.
std::string sha256Hex(int file, const std::filesystem::path& name, const std::function<void()>& betweenChunks = {});

}  // namespace quorvel::Hashing
