// Thumbnails of every picture the transcript may show, decoded in request
// order. A full-size photo takes tens of megabytes while it is decoded, so the
// decoders together keep to a budget of pixels (see DecodeBudget.h); each file
// is decoded on its own, so the result does not depend on which thread
// finishes first. A file is opened only where it really lies inside the
// Messages folder, read through that one descriptor and closed right after.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "support/ConfinedFile.h"
#include "transcript/pictures/Thumbnail.h"

namespace quorvel::detail {

class ThumbnailCache {
 public:
  ThumbnailCache(std::vector<std::filesystem::path> files, const FolderConfinement& confinement);

  // The thumbnail of the `index`-th requested file, in request order.
  const std::shared_ptr<const pdf::Thumbnail>& at(std::size_t index) const { return thumbnails_[index]; }

  // Every thumbnail, in request order.
  std::span<const std::shared_ptr<const pdf::Thumbnail>> thumbnails() const { return thumbnails_; }

  // The files that were opened but gave no thumbnail, each once, in request
  // order.
  std::vector<std::filesystem::path> undecodable() const;

 private:
  void decode(std::size_t index, const FolderConfinement& confinement);

  std::vector<std::filesystem::path> files_;
  std::vector<char> opened_;  // per file, whether it could be opened (char: written from several threads)
  std::vector<std::shared_ptr<const pdf::Thumbnail>> thumbnails_;
};

// Whether the file's name says HEIF (.heic, .heif, .hif, .avif, any case).
// Only where a picture is decoded depends on it; what it is decoded as is
// read from the file itself.
bool hasHeifName(const std::filesystem::path& file);

}  // namespace quorvel::detail
