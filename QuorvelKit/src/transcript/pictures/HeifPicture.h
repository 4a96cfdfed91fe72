// HEIF pictures (the HEIC photos of a phone) decoded with libheif itself
// rather than through gdk-pixbuf's loader: the size is known before the
// picture is decoded, so the decode budget is taken for what it really costs,
// and the file is read in place instead of being gathered into memory first.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <optional>

#include "transcript/GObjectPtr.h"

namespace quorvel::pdf {

// Whether the file open at `descriptor` is, from its current offset, a HEIF
// picture libheif can decode. The offset is left where it was.
bool isHeifPicture(int descriptor);

// What decoding the primary image of a HEIF file makes.
struct HeifDecodeCost {
  // The pixels of the largest image decoded: a grid's (or overlay's) output
  // as its own header gives it, else the primary image's size.
  double pixels = 0;
  // The most images one grid or overlay is made of; 0 without any.
  std::size_t mostTiles = 0;
  // A grid or overlay is made of grids or overlays.
  bool nestedGrids = false;
};

// The cost of the HEIF file at `descriptor` (read from its current offset,
// which is left where it was); nothing when it cannot be read.
std::optional<HeifDecodeCost> heifDecodeCost(int descriptor);

// The primary image of the HEIF file at `descriptor` (read from its current
// offset), with its rotation, mirroring and cropping applied, scaled down to
// thumbnail size the way gdk-pixbuf's loader scales; nothing when it cannot
// be decoded, when its cost counts more than `maxPixels` pixels or a grid of
// more than 256 tiles or of grids (all checked before anything is decoded),
// or when a side of an image passes 32,000 pixels. The decode budget is
// charged the cost's pixels while it is decoded.
GObjectPtr<GdkPixbuf> decodeHeifPicture(int descriptor, double maxPixels);

}  // namespace quorvel::pdf
