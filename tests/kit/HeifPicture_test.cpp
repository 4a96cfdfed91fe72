// HEIC photos decoded through libheif with the threaded HEVC decoder: the
// same pixels as libheif's own decoder, the same picture as gdk-pixbuf's
// loader gives, transparency kept, broken files refused without a crash.
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "HeifGridFile.h"
#include "TempDir.h"
#include "TestImages.h"
#include "transcript/pictures/HeifPicture.h"
#include "transcript/pictures/ParallelHevcDecoder.h"
#include "transcript/pictures/PlanarThumbnail.h"
#include "transcript/pictures/Thumbnail.h"
#include "transcript/pictures/ThumbnailCache.h"

namespace quorvel::pdf {
namespace {

using testing::TempDir;

// The primary image as interleaved RGB bytes, decoded by the decoder libheif
// knows as `decoderID`.
std::vector<std::uint8_t> decodeWith(const std::filesystem::path& file, const char* decoderID) {
  heif_context* context = heif_context_alloc();
  std::vector<std::uint8_t> pixels;
  heif_image_handle* handle = nullptr;
  if (heif_context_read_from_file(context, file.c_str(), nullptr).code == heif_error_Ok &&
      heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
    heif_decoding_options* options = heif_decoding_options_alloc();
    options->decoder_id = decoderID;
    heif_image* image = nullptr;
    if (heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, options).code ==
        heif_error_Ok) {
      int stride = 0;
      const std::uint8_t* data = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
      const int width = heif_image_get_primary_width(image);
      const int height = heif_image_get_primary_height(image);
      for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        pixels.insert(pixels.end(), row, row + 3 * width);
      }
      heif_image_release(image);
    }
    heif_decoding_options_free(options);
    heif_image_handle_release(handle);
  }
  heif_context_free(context);
  return pixels;
}

GObjectPtr<GdkPixbuf> decodeFile(const std::filesystem::path& file, off_t offset = 0) {
  const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  ::lseek(descriptor, offset, SEEK_SET);
  GObjectPtr<GdkPixbuf> pixbuf = isHeifPicture(descriptor) ? decodeHeifPicture(descriptor, 64e6) : nullptr;
  ::close(descriptor);
  return pixbuf;
}

TEST(HeifPictureTest, ThreadedDecoderGivesLibheifsOwnPixels) {
  TempDir dir;
  useParallelHevcDecoder();
  const std::vector<std::vector<std::string>> encodings = {
      {}, {"--full_range_flag=0"}, {"--matrix_coefficients=1"}, {"-p", "chroma=444"}, {"-p", "chroma=422"}};
  for (const auto& encoding : encodings) {
    const std::string label = encoding.empty() ? "default" : encoding.back();
    const auto file = dir / ("photo-" + std::to_string(&encoding - encodings.data()) + ".heic");
    if (!testing::writeHeic(file, 1000, 750, encoding)) GTEST_SKIP() << "heif-enc is not installed";
    const std::vector<std::uint8_t> own = decodeWith(file, "libde265");
    const std::vector<std::uint8_t> threaded = decodeWith(file, kParallelHevcDecoderID);
    ASSERT_EQ(own.size(), 1000u * 750u * 3u) << label;
    EXPECT_TRUE(own == threaded) << label;
  }
}

TEST(HeifPictureTest, ThumbnailIsTheLoadersPicture) {
  TempDir dir;
  if (!testing::writeHeic(dir / "photo.heic", 2000, 1500)) GTEST_SKIP() << "heif-enc is not installed";
  GObjectPtr<GdkPixbuf> ours = decodeFile(dir / "photo.heic");
  ASSERT_TRUE(ours);
  ASSERT_EQ(gdk_pixbuf_get_width(ours.get()), 900);
  ASSERT_EQ(gdk_pixbuf_get_height(ours.get()), 675);
  GError* error = nullptr;
  GObjectPtr<GdkPixbuf> loaders(gdk_pixbuf_new_from_file_at_size((dir / "photo.heic").c_str(), 900, 675, &error));
  if (!loaders) {
    g_clear_error(&error);
    GTEST_SKIP() << "gdk-pixbuf has no HEIF loader";
  }
  ASSERT_EQ(gdk_pixbuf_get_width(loaders.get()), 900);
  // Red runs left to right and green top to bottom, smoothly: averaging and
  // bilinear scaling differ there in the last bit or two, a colour or
  // orientation fault by far more. (Blue is a saw-tooth, whose sharp edges
  // the two scalings, and the coarser chroma, draw differently.)
  double total = 0;
  int far = 0;
  const int ourStride = gdk_pixbuf_get_rowstride(ours.get());
  const int theirStride = gdk_pixbuf_get_rowstride(loaders.get());
  const int theirChannels = gdk_pixbuf_get_n_channels(loaders.get());
  for (int y = 0; y < 675; ++y) {
    const guchar* a = gdk_pixbuf_read_pixels(ours.get()) + static_cast<std::ptrdiff_t>(y) * ourStride;
    const guchar* b = gdk_pixbuf_read_pixels(loaders.get()) + static_cast<std::ptrdiff_t>(y) * theirStride;
    for (int x = 0; x < 900; ++x) {
      for (int c = 0; c < 2; ++c) {
        const int difference = std::abs(int{a[3 * x + c]} - int{b[theirChannels * x + c]});
        total += difference;
        if (difference > 3) ++far;
      }
    }
  }
  EXPECT_LT(total / (900.0 * 675 * 2), 1.0);
  EXPECT_LT(far, 900 * 675 * 2 / 100);

  // The loader has run libheif too, which then forgets its decoders when it
  // is done; ours stay.
  EXPECT_TRUE(decodeFile(dir / "photo.heic"));
}

// The thumbnail is made from the decoded Y, Cb and Cr planes, never a
// full-size RGB image: it must be libheif's own RGB picture averaged down, up
// to rounding, for every range, matrix and chroma layout a phone writes.
TEST(HeifPictureTest, ThumbnailFromYCbCrIsLibheifsColoursAveraged) {
  TempDir dir;
  const std::vector<std::vector<std::string>> encodings = {
      {}, {"--full_range_flag=0"}, {"--matrix_coefficients=1"}, {"-p", "chroma=444"}, {"-p", "chroma=422"}};
  for (const auto& encoding : encodings) {
    const std::string label = encoding.empty() ? "default" : encoding.back();
    const auto file = dir / ("photo-" + std::to_string(&encoding - encodings.data()) + ".heic");
    if (!testing::writeHeic(file, 1001, 751, encoding)) GTEST_SKIP() << "heif-enc is not installed";
    const std::vector<std::uint8_t> rgb = decodeWith(file, "libde265");
    ASSERT_EQ(rgb.size(), 1001u * 751u * 3u) << label;
    std::vector<std::uint8_t> planes[3];
    for (std::size_t i = 0; i < rgb.size(); ++i) planes[i % 3].push_back(rgb[i]);
    const auto plane = [&](int c) { return SamplePlane{planes[c].data(), 1001, 1001, 751}; };
    GObjectPtr<GdkPixbuf> expected = planarThumbnail(plane(0), plane(1), plane(2), 900, 675);
    GObjectPtr<GdkPixbuf> ours = decodeFile(file);
    ASSERT_TRUE(ours) << label;
    ASSERT_EQ(gdk_pixbuf_get_width(ours.get()), 900) << label;
    ASSERT_EQ(gdk_pixbuf_get_height(ours.get()), 675) << label;
    // Red runs left to right and green top to bottom, smoothly; blue is a
    // saw-tooth whose sharp edges the coarser chroma draws differently, and
    // whose clipped extremes differ between clipping before and after the
    // mean.
    double total[3] = {};
    int far[3] = {};
    for (int y = 0; y < 675; ++y) {
      const guchar* a =
          gdk_pixbuf_read_pixels(ours.get()) + static_cast<std::ptrdiff_t>(y) * gdk_pixbuf_get_rowstride(ours.get());
      const guchar* b = gdk_pixbuf_read_pixels(expected.get()) +
                        static_cast<std::ptrdiff_t>(y) * gdk_pixbuf_get_rowstride(expected.get());
      for (int i = 0; i < 3 * 900; ++i) {
        const int difference = std::abs(int{a[i]} - int{b[i]});
        total[i % 3] += difference;
        if (difference > 2) ++far[i % 3];
      }
    }
    for (int c = 0; c < 2; ++c) {
      EXPECT_LT(total[c] / (900.0 * 675), 0.5) << label << ", channel " << c;
      EXPECT_LT(far[c], 900 * 675 / 50) << label << ", channel " << c;
    }
    EXPECT_LT(total[2] / (900.0 * 675), 2.5) << label;
    // Exactly libheif's RGB averaged down would mean a full-size RGB image
    // was made after all: converting the means rounds differently here and
    // there.
    EXPECT_GT(total[0] + total[1], 0) << label;
  }
}

TEST(HeifPictureTest, ReadsFromTheDescriptorsOffsetAndLeavesIt) {
  TempDir dir;
  if (!testing::writeHeic(dir / "photo.heic", 320, 240)) GTEST_SKIP() << "heif-enc is not installed";
  std::ofstream(dir / "prefixed", std::ios::binary) << std::string(100, 'x') << testing::readFile(dir / "photo.heic");
  EXPECT_FALSE(decodeFile(dir / "prefixed", 0));
  GObjectPtr<GdkPixbuf> picture = decodeFile(dir / "prefixed", 100);
  ASSERT_TRUE(picture);
  EXPECT_EQ(gdk_pixbuf_get_width(picture.get()), 320);

  const int descriptor = ::open((dir / "prefixed").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  ::lseek(descriptor, 100, SEEK_SET);
  EXPECT_TRUE(isHeifPicture(descriptor));
  EXPECT_EQ(::lseek(descriptor, 0, SEEK_CUR), 100);
  ::close(descriptor);
}

TEST(HeifPictureTest, TransparentHeicKeepsItsAlpha) {
  TempDir dir;
  if (!testing::writeHeic(dir / "alpha.heic", 200, 100, {}, true)) GTEST_SKIP() << "heif-enc is not installed";
  auto thumbnail = makeThumbnail(dir / "alpha.heic");
  ASSERT_TRUE(thumbnail);
  ASSERT_FALSE(thumbnail->argb.empty());
  // The left half is transparent, the right half opaque.
  const auto pixel = [&](int x, int y) {
    std::uint32_t value = 0;
    std::memcpy(&value, thumbnail->argb.data() + static_cast<std::ptrdiff_t>(y) * thumbnail->stride + 4 * x, 4);
    return value;
  };
  EXPECT_EQ(pixel(10, 50) >> 24, 0u);
  EXPECT_EQ(pixel(190, 50) >> 24, 255u);
}

TEST(HeifPictureTest, BrokenFilesGiveNoThumbnail) {
  TempDir dir;
  if (!testing::writeHeic(dir / "photo.heic", 640, 480)) GTEST_SKIP() << "heif-enc is not installed";
  const std::string whole = testing::readFile(dir / "photo.heic");
  struct Case {
    std::string name, bytes;
  };
  std::string scrambled = whole;
  for (std::size_t i = scrambled.size() / 2; i < scrambled.size(); i += 7) scrambled[i] = static_cast<char>(i);
  const Case cases[] = {
      {"brand only", whole.substr(0, 32)},
      {"first half", whole.substr(0, whole.size() / 2)},
      {"all but the last byte", whole.substr(0, whole.size() - 1)},
      {"scrambled picture data", scrambled},
      {"brand then nothing of use", whole.substr(0, 32) + std::string(4096, '\0')},
  };
  for (const Case& c : cases) {
    std::ofstream(dir / "broken.heic", std::ios::binary | std::ios::trunc) << c.bytes;
    // Scrambled data may still decode to some picture; what matters is that
    // nothing crashes and a picture, if any, has the photo's size.
    auto thumbnail = makeThumbnail(dir / "broken.heic");
    if (thumbnail) {
      EXPECT_EQ(c.name, "scrambled picture data");
      EXPECT_EQ(thumbnail->width, 640);
    }
  }
}

// A grid is decoded at the size its own header gives, whatever its `ispe`
// claims, from as many tiles as it names: a grid that would decode past the
// pixel limit, one of more than 256 tiles and one made of grids are refused
// before anything is decoded; honest grids decode.
TEST(HeifPictureTest, GridsAreCheckedByTheirOwnHeader) {
  TempDir dir;
  using testing::HeifGrid;
  const struct {
    const char* name;
    HeifGrid grid;
    double maxPixels;
    int decodedWidth;  // 0: refused
  } cases[] = {
      {"two by two", {2, 2, 128, 128, 128, 128}, 64e6, 128},
      {"256 tiles", {16, 16, 1024, 1024, 1024, 1024}, 64e6, 900},
      {"claims 64 by 64, decodes to 2000 by 2000", {1, 1, 2000, 2000, 64, 64}, 1e6, 0},
      {"claims and decodes past the limit", {1, 1, 2000, 2000, 2000, 2000}, 1e6, 0},
      {"258 tiles", {2, 129, 129 * 64, 128, 129 * 64, 128}, 64e6, 0},
      {"a grid of a grid", {1, 1, 64, 64, 64, 64, true}, 64e6, 0},
  };
  for (const auto& c : cases) {
    const auto file = dir / "grid.heic";
    if (!testing::writeHeicGrid(file, c.grid)) GTEST_SKIP() << "heif-enc is not installed";
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    ASSERT_TRUE(isHeifPicture(descriptor)) << c.name;
    GObjectPtr<GdkPixbuf> picture = decodeHeifPicture(descriptor, c.maxPixels);
    ::close(descriptor);
    if (c.decodedWidth == 0) {
      EXPECT_FALSE(picture) << c.name;
    } else {
      ASSERT_TRUE(picture) << c.name;
      EXPECT_EQ(gdk_pixbuf_get_width(picture.get()), c.decodedWidth) << c.name;
    }
  }
}

// What a picture costs the decode budget is what decoding it makes: a grid's
// output, not the size its `ispe` claims.
TEST(HeifPictureTest, TheCostIsWhatIsDecoded) {
  TempDir dir;
  const auto costOf = [&](const testing::HeifGrid& grid) -> std::optional<HeifDecodeCost> {
    if (!testing::writeHeicGrid(dir / "grid.heic", grid)) return std::nullopt;
    const int descriptor = ::open((dir / "grid.heic").c_str(), O_RDONLY | O_CLOEXEC);
    std::optional<HeifDecodeCost> cost = heifDecodeCost(descriptor);
    ::close(descriptor);
    return cost;
  };
  const std::optional<HeifDecodeCost> lying = costOf({3, 2, 2000, 1500, 64, 64});
  if (!lying) GTEST_SKIP() << "heif-enc is not installed or the grid cannot be read";
  EXPECT_EQ(lying->pixels, 2000.0 * 1500.0);
  EXPECT_EQ(lying->mostTiles, 6u);
  EXPECT_FALSE(lying->nestedGrids);
  const std::optional<HeifDecodeCost> nested = costOf({1, 1, 64, 64, 64, 64, true});
  ASSERT_TRUE(nested);
  EXPECT_TRUE(nested->nestedGrids);

  ASSERT_TRUE(testing::writeHeic(dir / "photo.heic", 320, 240));
  const int descriptor = ::open((dir / "photo.heic").c_str(), O_RDONLY | O_CLOEXEC);
  const std::optional<HeifDecodeCost> plain = heifDecodeCost(descriptor);
  ::close(descriptor);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->pixels, 320.0 * 240.0);
  EXPECT_EQ(plain->mostTiles, 0u);
}

TEST(PlanarThumbnailTest, AveragesEachPlaneByArea) {
  struct Case {
    const char* name;
    int width, height;
    std::vector<std::uint8_t> samples;
    int targetWidth, targetHeight;
    std::vector<std::uint8_t> expected;
  };
  const Case cases[] = {
      {"halving", 4, 2, {0, 255, 10, 20, 0, 255, 10, 20}, 2, 1, {128, 15}},
      // Three samples into two: the middle one counts half for each.
      {"three into two", 3, 1, {0, 90, 180}, 2, 1, {30, 150}},
      {"unchanged", 2, 2, {1, 2, 3, 4}, 2, 2, {1, 2, 3, 4}},
      {"to one", 3, 3, {9, 9, 9, 9, 0, 9, 9, 9, 9}, 1, 1, {8}},
  };
  for (const Case& c : cases) {
    const SamplePlane plane{c.samples.data(), c.width, c.width, c.height};
    GObjectPtr<GdkPixbuf> thumbnail = planarThumbnail(plane, plane, plane, c.targetWidth, c.targetHeight);
    ASSERT_TRUE(thumbnail) << c.name;
    const int stride = gdk_pixbuf_get_rowstride(thumbnail.get());
    const guchar* pixels = gdk_pixbuf_read_pixels(thumbnail.get());
    std::vector<std::uint8_t> red;
    for (int y = 0; y < c.targetHeight; ++y) {
      for (int x = 0; x < c.targetWidth; ++x) {
        const guchar* pixel = pixels + static_cast<std::ptrdiff_t>(y) * stride + 3 * x;
        EXPECT_EQ(pixel[0], pixel[1]) << c.name;
        EXPECT_EQ(pixel[0], pixel[2]) << c.name;
        red.push_back(pixel[0]);
      }
    }
    EXPECT_EQ(red, c.expected) << c.name;
  }
}

// Averaged first, converted after: the colour of a plain area, under each
// matrix and range, from chroma planes of the luma's size or half of it.
TEST(PlanarThumbnailTest, ConvertsAveragedYCbCr) {
  struct Case {
    const char* name;
    std::uint8_t y, cb, cr;
    YCbCrMatrix matrix;
    int chromaDivisor;
    std::uint8_t r, g, b;
  };
  const YCbCrMatrix bt601{};
  const YCbCrMatrix bt709{0.2126, 0.0722, true};
  const YCbCrMatrix video{0.299, 0.114, false};
  const Case cases[] = {
      {"gray", 128, 128, 128, bt601, 1, 128, 128, 128},
      {"red difference, BT.601", 128, 128, 200, bt601, 2, 229, 77, 128},
      {"red difference, BT.709", 128, 128, 200, bt709, 2, 241, 94, 128},
      {"blue difference, BT.601", 100, 180, 128, bt601, 2, 100, 82, 192},
      {"video range white", 235, 128, 128, video, 2, 255, 255, 255},
      {"video range black", 16, 128, 128, video, 1, 0, 0, 0},
      {"clipped", 250, 128, 250, bt601, 2, 255, 163, 250},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> luma(6 * 4, c.y);
    const int chromaWidth = 6 / c.chromaDivisor;
    const int chromaHeight = 4 / c.chromaDivisor;
    const std::vector<std::uint8_t> cb(static_cast<std::size_t>(chromaWidth * chromaHeight), c.cb);
    const std::vector<std::uint8_t> cr(cb.size(), c.cr);
    GObjectPtr<GdkPixbuf> thumbnail = ycbcrThumbnail(
        SamplePlane{luma.data(), 6, 6, 4}, SamplePlane{cb.data(), chromaWidth, chromaWidth, chromaHeight},
        SamplePlane{cr.data(), chromaWidth, chromaWidth, chromaHeight}, c.matrix, 3, 2);
    ASSERT_TRUE(thumbnail) << c.name;
    const guchar* last = gdk_pixbuf_read_pixels(thumbnail.get()) + gdk_pixbuf_get_rowstride(thumbnail.get()) + 6;
    EXPECT_EQ(int{last[0]}, c.r) << c.name;
    EXPECT_EQ(int{last[1]}, c.g) << c.name;
    EXPECT_EQ(int{last[2]}, c.b) << c.name;
  }
  const std::vector<std::uint8_t> samples(16, 7);
  const SamplePlane four{samples.data(), 4, 4, 4};
  const SamplePlane two{samples.data(), 2, 2, 2};
  const SamplePlane three{samples.data(), 3, 3, 3};
  EXPECT_TRUE(ycbcrThumbnail(four, two, two, bt601, 2, 2));
  EXPECT_FALSE(ycbcrThumbnail(four, two, four, bt601, 2, 2)) << "chroma planes of two sizes";
  EXPECT_FALSE(ycbcrThumbnail(four, three, three, bt601, 2, 2)) << "chroma that fits no subsampling";
  EXPECT_FALSE(ycbcrThumbnail(four, SamplePlane{}, two, bt601, 2, 2));
  EXPECT_FALSE(ycbcrThumbnail(four, two, two, bt601, 0, 2));
}

TEST(PlanarThumbnailTest, RefusesPlanesThatDoNotFit) {
  const std::vector<std::uint8_t> samples(16, 7);
  const SamplePlane four{samples.data(), 4, 4, 4};
  const SamplePlane two{samples.data(), 2, 2, 2};
  EXPECT_FALSE(planarThumbnail(four, two, four, 2, 2));
  EXPECT_FALSE(planarThumbnail(four, four, four, 0, 2));
  EXPECT_FALSE(planarThumbnail(SamplePlane{}, four, four, 2, 2));
  EXPECT_TRUE(planarThumbnail(four, four, four, 2, 2));
}

TEST(ThumbnailCacheTest, HeifNamesAreKnownInAnyCase) {
  for (const char* name : {"a.heic", "B.HEIC", "c.Heif", "d.hif", "e.avif"})
    EXPECT_TRUE(detail::hasHeifName(name)) << name;
  for (const char* name : {"a.jpg", "heic", "b.heic.png", "c.heics"}) EXPECT_FALSE(detail::hasHeifName(name)) << name;
}

}  // namespace
}  // namespace quorvel::pdf
