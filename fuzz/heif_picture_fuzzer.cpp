// HEIC attachments come from anywhere: reading one through its descriptor,
// handing its coded units to the threaded HEVC decoder and averaging the
// result down must survive any bytes, and a picture that comes out has the
// thumbnail's bounds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "transcript/pictures/HeifPicture.h"
#include "transcript/pictures/Thumbnail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int descriptor = memfd_create("picture", MFD_CLOEXEC);
  if (descriptor < 0) return 0;
  std::size_t written = 0;
  while (written < size) {
    const ssize_t got = ::write(descriptor, data + written, size - written);
    if (got <= 0) break;
    written += static_cast<std::size_t>(got);
  }
  ::lseek(descriptor, 0, SEEK_SET);
  if (quorvel::pdf::isHeifPicture(descriptor)) {
    // A small limit keeps each run quick; the decoders' own checks are what is exercised.
    const auto picture = quorvel::pdf::decodeHeifPicture(descriptor, 4.0e6);
    if (picture) {
      const int width = gdk_pixbuf_get_width(picture.get());
      const int height = gdk_pixbuf_get_height(picture.get());
      if (width <= 0 || height <= 0 || width > quorvel::pdf::kMaxThumbnailSide ||
          height > quorvel::pdf::kMaxThumbnailSide) {
        std::abort();
      }
    }
  }
  ::close(descriptor);
  return 0;
}
