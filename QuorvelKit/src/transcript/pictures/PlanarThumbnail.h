// A thumbnail made from a picture decoded as separate R, G and B planes: each
// plane is averaged down to the thumbnail's size on its own. The decoder's
// planes are read once, and no full-size interleaved copy (36 MB for a
// 12-megapixel photo) is made on the way.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>

#include "transcript/GObjectPtr.h"

namespace quorvel::pdf {

// One plane of 8-bit samples.
struct SamplePlane {
  const std::uint8_t* samples = nullptr;
  int stride = 0;  // bytes a row
  int width = 0;
  int height = 0;
};

// An 8-bit RGB image of `width` × `height` pixels from three planes of the
// same size. Each output pixel is the area-weighted mean of the samples it
// covers. Nothing when the planes differ in size or the size is empty.
GObjectPtr<GdkPixbuf> planarThumbnail(const SamplePlane& red, const SamplePlane& green, const SamplePlane& blue,
                                      int width, int height);

}  // namespace quorvel::pdf
