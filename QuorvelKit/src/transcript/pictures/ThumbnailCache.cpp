#include "transcript/pictures/ThumbnailCache.h"

#include <algorithm>
#include <array>
#include <string>

#include "support/Unicode.h"
#include "support/WorkerPool.h"
#include "transcript/pictures/DecodeMemory.h"
#include "transcript/pictures/ParallelHevcDecoder.h"

namespace quorvel::detail {

bool hasHeifName(const std::filesystem::path& file) {
  static const std::array<std::string, 4> extensions{".heic", ".heif", ".hif", ".avif"};
  const std::string extension = lowercased(file.extension().string());
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

ThumbnailCache::ThumbnailCache(std::vector<std::filesystem::path> files, const FolderConfinement& confinement)
    : files_(std::move(files)), opened_(files_.size(), 0), thumbnails_(files_.size()) {
  // HEIF photos are decoded on a few threads, each picture's decoder running
  // threads of its own: the memory a decoder keeps for the next picture stays
  // with the thread that used it, so fewer decoding threads hold less of it.
  // Other pictures (JPEG scales while decoding) use every core.
  std::vector<std::size_t> heif;
  std::vector<std::size_t> other;
  for (std::size_t i = 0; i < files_.size(); ++i) (hasHeifName(files_[i]) ? heif : other).push_back(i);
  if (files_.empty()) return;
  const pdf::PictureDecodingMemory memory;
  // Before any decoding starts: libheif's list of decoders is not safe to
  // change while another thread decodes.
  pdf::useParallelHevcDecoder();
  runOnWorkers(other.size(), workerThreadCount(), [&](std::size_t k) { decode(other[k], confinement); });
  runOnWorkers(heif.size(), std::min(workerThreadCount(), pdf::kHeifDecodingThreads),
               [&](std::size_t k) { decode(heif[k], confinement); });
}

void ThumbnailCache::decode(std::size_t index, const FolderConfinement& confinement) {
  const ConfinedFile file = confinement.open(files_[index]);
  if (file.refusal != ConfinedFile::Refusal::none) return;
  opened_[index] = 1;
  thumbnails_[index] = pdf::makeThumbnail(file.descriptor.get());
}

std::vector<std::filesystem::path> ThumbnailCache::undecodable() const {
  std::vector<std::filesystem::path> result;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (thumbnails_[i] || !opened_[i]) continue;
    if (std::find(result.begin(), result.end(), files_[i]) == result.end()) result.push_back(files_[i]);
  }
  return result;
}

}  // namespace quorvel::detail
