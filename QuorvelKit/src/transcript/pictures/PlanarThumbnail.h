// A thumbnail made from a picture decoded as separate planes, R, G and B or
// Y, Cb and Cr: each plane is averaged down to the thumbnail's size on its
// own. The decoder's planes are read once, and no full-size copy (36 MB of RGB
// for a 12-megapixel photo) is made on the way.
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

// How Y, Cb and Cr samples give R, G and B: the luma weights of red and blue
// (those of green make up the rest), and whether the samples use the whole
// range of 0 to 255 or the video range (luma 16 to 235, chroma 16 to 240).
struct YCbCrMatrix {
  double kr = 0.299;
  double kb = 0.114;
  bool fullRange = true;
};

// An 8-bit RGB image of `width` × `height` pixels from a luma plane and two
// chroma planes, each of the luma's size or half of it (rounded up) in either
// direction. The planes are averaged by area as planarThumbnail() does, and
// only the averaged samples are converted to RGB with `matrix`. Nothing when
// a plane is empty, the chroma planes differ from each other or do not fit the
// luma, or the size is empty.
GObjectPtr<GdkPixbuf> ycbcrThumbnail(const SamplePlane& luma, const SamplePlane& blueDifference,
                                     const SamplePlane& redDifference, const YCbCrMatrix& matrix, int width,
                                     int height);

}  // namespace quorvel::pdf
