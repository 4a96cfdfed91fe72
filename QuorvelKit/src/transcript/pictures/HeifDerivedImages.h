// The derived images of a HEIF file (grids and overlays, made of other images
// of the file), read from the file's own boxes. libheif gives a grid's size
// only as its `ispe` property claims it and tells nothing of its tiles, while
// it decodes the grid at the size the grid's own header gives, from as many
// tiles as the header names: the header is what a decode costs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quorvel::pdf {

struct DerivedImage {
  // The size its own header gives (0 × 0 for an identity image, which has
  // the size of the image it shows).
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  // The images it is made of: a grid's rows × columns, an overlay's layers.
  std::size_t components = 0;
  // One of them is itself a derived image.
  bool ofDerivedImages = false;
};

// Reads `size` bytes at `offset` from the start of the file into `data`;
// false when they cannot all be read.
using ReadFileBytes = std::function<bool(std::uint64_t offset, void* data, std::size_t size)>;

// Every grid, overlay and identity image of the HEIF file of `fileSize` bytes
// that `read` reads, in the order of its item information; nothing when the
// boxes that describe them cannot be read (no `meta` box, one that is cut off
// or larger than 16 MiB, a derived image whose data is missing or elsewhere).
std::optional<std::vector<DerivedImage>> readDerivedImages(const ReadFileBytes& read, std::uint64_t fileSize);

}  // namespace quorvel::pdf
