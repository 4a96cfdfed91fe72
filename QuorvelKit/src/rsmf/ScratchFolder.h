// A private folder for the intermediate files of one writing, made beside its
// results so that they share a file system, and removed with everything in
// it when the writing ends however it ends.
#pragma once

#include <optional>
#include <string>

#include "support/FileWriting.h"
#include "support/PendingRemoval.h"

namespace quorvel::detail {

class ScratchFolder {
 public:
  // Makes a new hidden folder named after `stem` inside `parent`, readable
  // by the owner only. Throws std::filesystem::filesystem_error.
  ScratchFolder(const OpenFolder& parent, const std::string& stem);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const OpenFolder& folder() const { return folder_; }

 private:
  const OpenFolder& parent_;
  std::string name_;
  std::optional<PendingRemoval> removal_;
  OpenFolder folder_;
};

}  // namespace quorvel::detail
