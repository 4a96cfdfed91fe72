#include "transcript/pictures/HeifPicture.h"

#include <libheif/heif.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "transcript/pictures/DecodeBudget.h"
#include "transcript/pictures/HeifDerivedImages.h"
#include "transcript/pictures/ParallelHevcDecoder.h"
#include "transcript/pictures/PlanarThumbnail.h"
#include "transcript/pictures/Thumbnail.h"

namespace quorvel::pdf {

namespace {

// Enough of the file's start for its `ftyp` box and brands.
constexpr std::size_t kSniffBytes = 64;
// The most images one grid may be made of: a 48-megapixel phone photo has
// 192 tiles. Each tile is decoded on its own, so a grid of many references to
// one small tile would cost time out of all proportion to its file.
constexpr std::size_t kMostTiles = 256;
// The longest side libheif accepts, of any image or grid: a panorama of 64
// megapixels at 16 to 1.
constexpr int kLongestSide = 32000;

struct ContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

// Reads up to `size` bytes at `offset`; the count, -1 on failure.
ssize_t readAt(int descriptor, void* data, std::size_t size, off_t offset) {
  auto* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(descriptor, bytes + done, size - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

// libheif reads the file through the descriptor, at positions counted from
// where the descriptor stood.
struct DescriptorReader {
  int descriptor = -1;
  off_t start = 0;
  std::int64_t size = 0;
  std::int64_t position = 0;

  static DescriptorReader& of(void* userdata) { return *static_cast<DescriptorReader*>(userdata); }

  static std::int64_t getPosition(void* userdata) { return of(userdata).position; }

  static int read(void* data, size_t size, void* userdata) {
    DescriptorReader& reader = of(userdata);
    if (size > static_cast<std::uint64_t>(reader.size - reader.position)) return 1;
    const ssize_t got = readAt(reader.descriptor, data, size, reader.start + static_cast<off_t>(reader.position));
    if (got < 0 || static_cast<std::size_t>(got) != size) return 1;
    reader.position += static_cast<std::int64_t>(size);
    return 0;
  }

  static int seek(std::int64_t position, void* userdata) {
    DescriptorReader& reader = of(userdata);
    if (position < 0 || position > reader.size) return 1;
    reader.position = position;
    return 0;
  }

  static heif_reader_grow_status waitForFileSize(std::int64_t target, void* userdata) {
    return target <= of(userdata).size ? heif_reader_grow_status_size_reached : heif_reader_grow_status_size_beyond_eof;
  }
};

const heif_reader kReader{1, DescriptorReader::getPosition, DescriptorReader::read, DescriptorReader::seek,
                          DescriptorReader::waitForFileSize};

off_t currentOffset(int descriptor) { return ::lseek(descriptor, 0, SEEK_CUR); }

// The decoded image stays alive as long as the pixbuf that shows it.
void releaseImage(guchar*, gpointer image) { heif_image_release(static_cast<heif_image*>(image)); }

struct NclxFree {
  void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};

// The YCbCr matrix of a picture from its colour description: the file's,
// else the decoded stream's, else libheif's own defaults. Nothing for
// matrices other than the plain luma-weighted ones (identity, YCgCo,
// chromaticity-derived), which go libheif's way.
std::optional<YCbCrMatrix> matrixOf(const heif_image_handle* handle, const heif_image* image) {
  YCbCrMatrix matrix;
  heif_color_profile_nclx* raw = nullptr;
  if (heif_image_handle_get_nclx_color_profile(handle, &raw).code != heif_error_Ok || !raw) {
    raw = nullptr;
    if (heif_image_get_nclx_color_profile(image, &raw).code != heif_error_Ok || !raw) return matrix;
  }
  const std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(raw);
  matrix.fullRange = nclx->full_range_flag != 0;
  switch (nclx->matrix_coefficients) {
    case heif_matrix_coefficients_ITU_R_BT_709_5: matrix.kr = 0.2126, matrix.kb = 0.0722; break;
    case heif_matrix_coefficients_US_FCC_T47: matrix.kr = 0.30, matrix.kb = 0.11; break;
    case heif_matrix_coefficients_SMPTE_240M: matrix.kr = 0.212, matrix.kb = 0.087; break;
    case heif_matrix_coefficients_ITU_R_BT_2020_2_non_constant_luminance:
    case heif_matrix_coefficients_ITU_R_BT_2020_2_constant_luminance: matrix.kr = 0.2627, matrix.kb = 0.0593; break;
    case heif_matrix_coefficients_unspecified:
    case heif_matrix_coefficients_ITU_R_BT_470_6_System_B_G:
    case heif_matrix_coefficients_ITU_R_BT_601_6: break;
    default: return std::nullopt;
  }
  return matrix;
}

SamplePlane planeOf(const heif_image* image, heif_channel channel) {
  SamplePlane plane;
  plane.samples = heif_image_get_plane_readonly(image, channel, &plane.stride);
  plane.width = heif_image_get_width(image, channel);
  plane.height = heif_image_get_height(image, channel);
  return plane;
}

// The thumbnail of a picture decoded as 8-bit Y, Cb and Cr planes, averaged
// down before they become RGB; nothing when it came out otherwise (more bits
// a sample, a matrix of another kind). Inside the optional, a null pixbuf
// means it could not be made.
std::optional<GObjectPtr<GdkPixbuf>> thumbnailFromPlanes(const heif_image_handle* handle, const heif_image* image) {
  if (heif_image_get_colorspace(image) != heif_colorspace_YCbCr) return std::nullopt;
  for (const heif_channel channel : {heif_channel_Y, heif_channel_Cb, heif_channel_Cr}) {
    // Asking a missing channel's depth fails an assertion in libheif.
    if (!heif_image_has_channel(image, channel) || heif_image_get_bits_per_pixel(image, channel) != 8) {
      return std::nullopt;
    }
  }
  const std::optional<YCbCrMatrix> matrix = matrixOf(handle, image);
  if (!matrix) return std::nullopt;
  const SamplePlane luma = planeOf(image, heif_channel_Y);
  const PixelSize target = thumbnailSize(luma.width, luma.height);
  return ycbcrThumbnail(luma, planeOf(image, heif_channel_Cb), planeOf(image, heif_channel_Cr), *matrix, target.width,
                        target.height);
}

// A HEIF file opened by libheif through its descriptor, with its primary
// image. libheif keeps the reader's address and reads through it until the
// context goes, so the reader has a place of its own and goes last.
struct OpenedHeif {
  std::unique_ptr<DescriptorReader> reader;
  std::unique_ptr<heif_context, ContextFree> context;
  std::unique_ptr<heif_image_handle, HandleRelease> primary;
};

std::optional<OpenedHeif> openHeif(int descriptor) {
  struct stat status {};
  const off_t start = currentOffset(descriptor);
  if (start < 0 || ::fstat(descriptor, &status) != 0 || status.st_size < start) return std::nullopt;
  OpenedHeif opened;
  opened.reader = std::make_unique<DescriptorReader>(
      DescriptorReader{descriptor, start, static_cast<std::int64_t>(status.st_size - start), 0});
  opened.context.reset(heif_context_alloc());
  if (!opened.context) return std::nullopt;
  heif_context_set_maximum_image_size_limit(opened.context.get(), kLongestSide);
  if (heif_context_read_from_reader(opened.context.get(), &kReader, opened.reader.get(), nullptr).code !=
      heif_error_Ok) {
    return std::nullopt;
  }
  heif_image_handle* handle = nullptr;
  if (heif_context_get_primary_image_handle(opened.context.get(), &handle).code != heif_error_Ok) return std::nullopt;
  opened.primary.reset(handle);
  return opened;
}

std::optional<HeifDecodeCost> costOf(const OpenedHeif& heif) {
  const DescriptorReader& reader = *heif.reader;
  const std::optional<std::vector<DerivedImage>> derived = readDerivedImages(
      [&reader](std::uint64_t offset, void* data, std::size_t size) {
        return readAt(reader.descriptor, data, size, reader.start + static_cast<off_t>(offset)) ==
               static_cast<ssize_t>(size);
      },
      static_cast<std::uint64_t>(reader.size));
  if (!derived) return std::nullopt;
  HeifDecodeCost cost;
  cost.pixels = static_cast<double>(heif_image_handle_get_width(heif.primary.get())) *
                static_cast<double>(heif_image_handle_get_height(heif.primary.get()));
  for (const DerivedImage& image : *derived) {
    cost.pixels = std::max(cost.pixels, static_cast<double>(image.width) * static_cast<double>(image.height));
    cost.mostTiles = std::max(cost.mostTiles, image.components);
    cost.nestedGrids = cost.nestedGrids || image.ofDerivedImages;
  }
  return cost;
}

}  // namespace

std::optional<HeifDecodeCost> heifDecodeCost(int descriptor) {
  const std::optional<OpenedHeif> heif = openHeif(descriptor);
  return heif ? costOf(*heif) : std::nullopt;
}

bool isHeifPicture(int descriptor) {
  const off_t start = currentOffset(descriptor);
  if (start < 0) return false;
  std::array<std::uint8_t, kSniffBytes> head{};
  const ssize_t got = readAt(descriptor, head.data(), head.size(), start);
  if (got < 12) return false;
  return heif_check_filetype(head.data(), static_cast<int>(got)) == heif_filetype_yes_supported;
}

GObjectPtr<GdkPixbuf> decodeHeifPicture(int descriptor, double maxPixels) {
  const std::optional<OpenedHeif> heif = openHeif(descriptor);
  if (!heif) return nullptr;
  heif_image_handle* const handle = heif->primary.get();
  if (heif_image_handle_get_width(handle) <= 0 || heif_image_handle_get_height(handle) <= 0) return nullptr;
  // Checked before anything is decoded: libheif would make a grid's whole
  // output before its first tile.
  const std::optional<HeifDecodeCost> cost = costOf(*heif);
  if (!cost || cost->pixels > maxPixels || cost->mostTiles > kMostTiles || cost->nestedGrids) return nullptr;
  // Held until only the thumbnail is left.
  const DecodeLease lease(cost->pixels);

  useParallelHevcDecoder();
  std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
  if (!options) return nullptr;
  options->convert_hdr_to_8bit = 1;
  const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
  // Pictures of more bits a sample come out of the planar decode at that
  // depth, so they go the interleaved way at once rather than decode twice.
  if (!alpha && heif_image_handle_get_luma_bits_per_pixel(handle) == 8) {
    // YCbCr 4:2:0, as phones store photos: then libheif converts nothing at
    // full size (left to itself it would make RGB or 4:4:4 planes), and the
    // planes are averaged down from there.
    heif_image* rawPlanar = nullptr;
    if (heif_decode_image(handle, &rawPlanar, heif_colorspace_YCbCr, heif_chroma_420, options.get()).code !=
        heif_error_Ok) {
      return nullptr;
    }
    std::unique_ptr<heif_image, ImageRelease> planar(rawPlanar);
    if (std::optional<GObjectPtr<GdkPixbuf>> thumbnail = thumbnailFromPlanes(handle, planar.get()))
      return std::move(*thumbnail);
  }
  // Pictures with transparency, more than 8 bits a sample or another matrix:
  // interleaved, the depth brought down and the colours made by libheif.
  heif_image* rawImage = nullptr;
  if (heif_decode_image(handle, &rawImage, heif_colorspace_RGB,
                        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get())
          .code != heif_error_Ok) {
    return nullptr;
  }
  std::unique_ptr<heif_image, ImageRelease> image(rawImage);
  const int decodedWidth = heif_image_get_primary_width(image.get());
  const int decodedHeight = heif_image_get_primary_height(image.get());
  int stride = 0;
  const std::uint8_t* data = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  if (!data || decodedWidth <= 0 || decodedHeight <= 0 ||
      heif_image_get_bits_per_pixel(image.get(), heif_channel_interleaved) != (alpha ? 32 : 24)) {
    return nullptr;
  }
  GObjectPtr<GdkPixbuf> full(gdk_pixbuf_new_from_data(data, GDK_COLORSPACE_RGB, alpha, 8, decodedWidth, decodedHeight,
                                                      stride, releaseImage, image.get()));
  if (!full) return nullptr;
  image.release();  // now the pixbuf's

  const PixelSize target = thumbnailSize(decodedWidth, decodedHeight);
  if (target.width == decodedWidth && target.height == decodedHeight) return full;
  // Bilinear, as gdk-pixbuf's loader scales a picture to the size asked of it.
  return GObjectPtr<GdkPixbuf>(gdk_pixbuf_scale_simple(full.get(), target.width, target.height, GDK_INTERP_BILINEAR));
}

}  // namespace quorvel::pdf
