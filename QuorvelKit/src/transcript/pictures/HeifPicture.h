// HEIF pictures (the HEIC photos of a phone) decoded with libheif itself
// rather than through gdk-pixbuf's loader: the size is known before the
// picture is decoded, so the decode budget is taken for what it really costs,
// and the file is read in place instead of being gathered into memory first.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "transcript/GObjectPtr.h"

namespace quorvel::pdf {

// Whether the file open at `descriptor` is, from its current offset, a HEIF
// picture libheif can decode. The offset is left where it was.
bool isHeifPicture(int descriptor);

// The primary image of the HEIF file at `descriptor` (read from its current
// offset), with its rotation, mirroring and cropping applied, scaled down to
// thumbnail size the way gdk-pixbuf's loader scales; nothing when it cannot
// be decoded or has more than `maxPixels` pixels.
GObjectPtr<GdkPixbuf> decodeHeifPicture(int descriptor, double maxPixels);

}  // namespace quorvel::pdf
