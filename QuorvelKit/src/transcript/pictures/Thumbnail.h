// Thumbnails of attachment pictures, decoded with gdk-pixbuf, and HEIF (HEIC)
// with libheif. A thumbnail is made from the full image (never from a preview
// stored in the file), with its stored orientation applied, its longer side at
// most `kMaxThumbnailSide` pixels and never enlarged. It is kept encoded: JPEG
// for opaque pictures, so that a transcript with many photos stays small, and
// premultiplied ARGB pixels for pictures with transparency.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "transcript/PDFLayout.h"

namespace quorvel::pdf {

inline constexpr int kMaxThumbnailSide = 900;

class Thumbnail {
 public:
  int width = 0;
  int height = 0;
  // Opaque pictures: the JPEG file of the thumbnail.
  std::string jpeg;
  // Pictures with alpha: cairo ARGB32 pixels (premultiplied), `stride` bytes a row.
  std::vector<unsigned char> argb;
  int stride = 0;
};

// The thumbnail of the first image of `file`, or nothing when the file is not
// a regular file, cannot be read or decoded, declares an absurd size, or
// decodes to nothing.
std::shared_ptr<const Thumbnail> makeThumbnail(const std::filesystem::path& file);

// The same from a file already open for reading, read from its current offset
// to its end through this descriptor only; the descriptor stays open.
std::shared_ptr<const Thumbnail> makeThumbnail(int descriptor);

// The pixel size of a thumbnail for an image of `width` × `height` pixels.
struct PixelSize {
  int width = 0;
  int height = 0;
};
PixelSize thumbnailSize(int width, int height);

}  // namespace quorvel::pdf
