// The bundled demo Messages folder: a handful of fictitious conversations that
// show what the exporter handles. Everything is fixed (seeded generator, fixed
// dates), so two runs write the same folder.
#pragma once

#include <filesystem>

namespace quorvel::demo {

// Writes chat.db and the Attachments tree into `folder` (created when missing;
// an existing chat.db there is replaced). Throws std::runtime_error or
// std::filesystem::filesystem_error when something cannot be written.
void writeDemoFolder(const std::filesystem::path& folder);

// Writes the demo folder into a sibling folder first and renames it onto
// `folder` only when complete, so a failed run leaves no half-written folder.
void writeDemoFolderAtomically(const std::filesystem::path& folder);

}  // namespace quorvel::demo
