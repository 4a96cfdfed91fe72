#include "transcript/pictures/Thumbnail.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "support/ConfinedFile.h"
#include "transcript/GObjectPtr.h"
#include "transcript/pictures/DecodeBudget.h"
#include "transcript/pictures/HeifPicture.h"
#include "transcript/pictures/JpegEndScanner.h"

namespace quorvel::pdf {

namespace {

// Decoders that cannot scale while decoding hold the whole image in memory;
// above this many pixels a picture is treated as unreadable rather than risk
// gigabytes for one thumbnail. JPEG scales by up to 1/8 while decoding.
constexpr double kMaxDecodedPixels = 64.0e6;
constexpr double kMaxJpegPixels = 8 * 8 * kMaxDecodedPixels;
constexpr std::size_t kReadChunk = 256 * 1024;

struct LoaderState {
  bool rejected = false;
  DecodeLease lease;  // held from the moment the size is known until the loader is closed
};

bool isJpeg(GdkPixbufLoader* loader) {
  GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
  gchar* name = format ? gdk_pixbuf_format_get_name(format) : nullptr;
  const bool jpeg = name && std::strcmp(name, "jpeg") == 0;
  g_free(name);
  return jpeg;
}

void onSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto* state = static_cast<LoaderState*>(data);
  const double pixels = static_cast<double>(width) * static_cast<double>(height);
  if (width <= 0 || height <= 0 || pixels > (isJpeg(loader) ? kMaxJpegPixels : kMaxDecodedPixels)) {
    state->rejected = true;
    // A size of zero makes the decoders stop with an error.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  PixelSize target = thumbnailSize(width, height);
  // JPEG is decoded at a reduced scale, near the thumbnail's size; the other
  // decoders hold the whole image.
  const double targetPixels = static_cast<double>(target.width) * target.height;
  if (!state->lease.held()) {
    state->lease = DecodeLease(isJpeg(loader) ? std::max(pixels / 64, 4 * targetPixels) : pixels);
  }
  if (target.width != width || target.height != height) gdk_pixbuf_loader_set_size(loader, target.width, target.height);
}

// Reads up to `buffer.size()` bytes; the count, 0 at the end, -1 on failure.
ssize_t readSome(int fd, std::vector<char>& buffer) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got >= 0 || errno != EINTR) return got;
  }
}

GObjectPtr<GdkPixbuf> decode(int fd) {
  if (isHeifPicture(fd)) return decodeHeifPicture(fd, kMaxDecodedPixels);
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  LoaderState state;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &state);
  std::vector<char> buffer(kReadChunk);
  JpegEndScanner jpegEnd;
  bool ok = true;
  bool readFailed = false;
  while (ok && !state.rejected) {
    const ssize_t got = readSome(fd, buffer);
    if (got <= 0) {
      readFailed = got < 0;
      break;
    }
    const auto count = static_cast<gsize>(got);
    jpegEnd.feed(reinterpret_cast<const unsigned char*>(buffer.data()), count);
    GError* error = nullptr;
    ok = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(buffer.data()), count, &error);
    GErrorPtr owned(error);
  }
  if (readFailed) ok = false;
  GError* error = nullptr;
  // Loaders that decode only when closed and announce the size after
  // decoding are counted as a phone photo from here on.
  if (!state.lease.held() && ok && !state.rejected) state.lease = DecodeLease(kUnannouncedPicturePixels);
  // Close even after a failure: the loader insists on it.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
  state.lease = {};  // the decoder's buffers are gone, only the thumbnail is left
  GErrorPtr owned(error);
  if (!ok || !closed || state.rejected) return nullptr;
  // The JPEG decoder hands out what it had when a file ends early; such a
  // picture would show a gray band, so it counts as unreadable.
  if (isJpeg(loader.get()) && !jpegEnd.sawEnd()) return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf) return nullptr;
  return GObjectPtr<GdkPixbuf>(static_cast<GdkPixbuf*>(g_object_ref(pixbuf)));
}

bool isOpaque(const GdkPixbuf* pixbuf) {
  if (!gdk_pixbuf_get_has_alpha(pixbuf)) return true;
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < height; ++y) {
    const guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      if (row[x * channels + 3] != 255) return false;
    }
  }
  return true;
}

bool encodeJpeg(GdkPixbuf* pixbuf, Thumbnail& thumbnail) {
  GObjectPtr<GdkPixbuf> rgb;
  if (gdk_pixbuf_get_has_alpha(pixbuf)) {
    rgb.reset(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, thumbnail.width, thumbnail.height));
    if (!rgb) return false;
    gdk_pixbuf_fill(rgb.get(), 0xffffffffu);
    gdk_pixbuf_composite(pixbuf, rgb.get(), 0, 0, thumbnail.width, thumbnail.height, 0, 0, 1, 1, GDK_INTERP_NEAREST,
                         255);
    pixbuf = rgb.get();
  }
  gchar* data = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &data, &size, "jpeg", &error, "quality", "88", nullptr);
  GErrorPtr owned(error);
  if (!saved) return false;
  thumbnail.jpeg.assign(data, size);
  g_free(data);
  return true;
}

void copyPremultiplied(const GdkPixbuf* pixbuf, Thumbnail& thumbnail) {
  thumbnail.stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, thumbnail.width);
  thumbnail.argb.assign(static_cast<std::size_t>(thumbnail.stride) * static_cast<std::size_t>(thumbnail.height), 0);
  const int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < thumbnail.height; ++y) {
    const guchar* in = source + static_cast<std::ptrdiff_t>(y) * sourceStride;
    auto* out =
        reinterpret_cast<std::uint32_t*>(thumbnail.argb.data() + static_cast<std::ptrdiff_t>(y) * thumbnail.stride);
    for (int x = 0; x < thumbnail.width; ++x) {
      const unsigned alpha = in[4 * x + 3];
      auto premultiply = [alpha](unsigned c) { return (c * alpha + 127) / 255; };
      out[x] = (alpha << 24) | (premultiply(in[4 * x]) << 16) | (premultiply(in[4 * x + 1]) << 8) |
               premultiply(in[4 * x + 2]);
    }
  }
}

}  // namespace

PixelSize thumbnailSize(int width, int height) {
  const int longer = std::max(width, height);
  if (longer <= kMaxThumbnailSide) return {width, height};
  const double scale = static_cast<double>(kMaxThumbnailSide) / longer;
  return {std::max(1, static_cast<int>(std::lround(width * scale))),
          std::max(1, static_cast<int>(std::lround(height * scale)))};
}

std::shared_ptr<const Thumbnail> makeThumbnail(const std::filesystem::path& file) {
  const detail::ConfinedFile opened = detail::FolderConfinement({}).open(file);
  if (opened.refusal != detail::ConfinedFile::Refusal::none) return nullptr;
  return makeThumbnail(opened.descriptor.get());
}

std::shared_ptr<const Thumbnail> makeThumbnail(int descriptor) {
  GObjectPtr<GdkPixbuf> pixbuf = decode(descriptor);
  if (!pixbuf) return nullptr;
  // The orientation tag read from EXIF; values outside 1...8 are ignored.
  GObjectPtr<GdkPixbuf> upright(gdk_pixbuf_apply_embedded_orientation(pixbuf.get()));
  if (!upright) return nullptr;
  const int width = gdk_pixbuf_get_width(upright.get());
  const int height = gdk_pixbuf_get_height(upright.get());
  const PixelSize size = thumbnailSize(width, height);
  if (size.width != width || size.height != height) {
    upright.reset(gdk_pixbuf_scale_simple(upright.get(), size.width, size.height, GDK_INTERP_HYPER));
    if (!upright) return nullptr;
  }
  auto thumbnail = std::make_shared<Thumbnail>();
  thumbnail->width = gdk_pixbuf_get_width(upright.get());
  thumbnail->height = gdk_pixbuf_get_height(upright.get());
  if (gdk_pixbuf_get_colorspace(upright.get()) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(upright.get()) != 8)
    return nullptr;
  if (isOpaque(upright.get())) {
    if (!encodeJpeg(upright.get(), *thumbnail)) return nullptr;
  } else {
    copyPremultiplied(upright.get(), *thumbnail);
  }
  return thumbnail;
}

}  // namespace quorvel::pdf
