// Thumbnails of attachment pictures: formats, orientation, sizes and files
// that must be refused without a crash.
#include <gtest/gtest.h>

#include <fstream>

#include "TempDir.h"
#include "TestImages.h"
#include "transcript/pictures/Thumbnail.h"

namespace quorvel::pdf {
namespace {

using testing::TempDir;

// Each case goes through thumbnailSize. The longer side is cut to 900 and the other side is scaled
// by the same factor: 4000×3000 scales by 900/4000 = 0.225 to give 900×675. Pictures within 900 on
// both sides, such as 120×80 or 900×900, come back unchanged. 20000×1 keeps a height of 1 rather
// than shrinking to 0.045.
TEST(ThumbnailTest, SizeKeepsAspectAndNeverEnlarges) {
  struct Case {
    int width, height, expectedWidth, expectedHeight;
  };
  const Case cases[] = {{4000, 3000, 900, 675}, {3000, 4000, 675, 900}, {120, 80, 120, 80},
                        {1, 1, 1, 1},           {900, 900, 900, 900},   {20000, 1, 900, 1}};
  for (const Case& c : cases) {
    PixelSize size = thumbnailSize(c.width, c.height);
    // The streamed dimensions name the failing case in the message.
    EXPECT_EQ(size.width, c.expectedWidth) << c.width << "x" << c.height;
    EXPECT_EQ(size.height, c.expectedHeight) << c.width << "x" << c.height;
  }
}

TEST(ThumbnailTest, DecodesJpegPngAndHeic) {
  TempDir dir;
  testing::writeImage(dir / "a.jpg", 4000, 3000, "jpeg");
  testing::writeImage(dir / "b.png", 120, 80, "png");
  auto jpeg = makeThumbnail(dir / "a.jpg");
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->width, 900);
  EXPECT_EQ(jpeg->height, 675);
  // The thumbnail bytes must open with the JPEG start-of-image marker.
  EXPECT_EQ(jpeg->jpeg.substr(0, 2), "\xFF\xD8");
  auto png = makeThumbnail(dir / "b.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 120);
  EXPECT_EQ(png->height, 80);
  // HEIC is checked last because its sample needs an outside encoder. If the helper cannot write
  // one, the test is skipped after the JPEG and PNG checks have already run.
  if (!testing::writeHeic(dir / "c.heic", 640, 480)) GTEST_SKIP() << "heif-enc is not installed";
  auto heic = makeThumbnail(dir / "c.heic");
  ASSERT_TRUE(heic);
  EXPECT_EQ(heic->width, 640);
  EXPECT_EQ(heic->height, 480);
}

TEST(ThumbnailTest, AppliesExifOrientation) {
  TempDir dir;
  // EXIF orientation 6 is a quarter turn, so the stored 400×300 must come out as 300×400.
  testing::writeJpegWithOrientation(dir / "rotated.jpg", 400, 300, 6);
  auto rotated = makeThumbnail(dir / "rotated.jpg");
  ASSERT_TRUE(rotated);
  EXPECT_EQ(rotated->width, 300);
  EXPECT_EQ(rotated->height, 400);
  // An orientation outside 1...8 is ignored.
  testing::writeJpegWithOrientation(dir / "absurd.jpg", 400, 300, 200);
  auto absurd = makeThumbnail(dir / "absurd.jpg");
  ASSERT_TRUE(absurd);
  EXPECT_EQ(absurd->width, 400);
}

TEST(ThumbnailTest, TransparentPicturesStayLossless) {
  TempDir dir;
  testing::writeImage(dir / "alpha.png", 50, 40, "png", true);
  auto thumbnail = makeThumbnail(dir / "alpha.png");
  ASSERT_TRUE(thumbnail);
  // A picture with an alpha channel gets no JPEG bytes. It is kept as ARGB rows of stride bytes
  // each, one row per pixel of height (40 here).
  EXPECT_TRUE(thumbnail->jpeg.empty());
  EXPECT_EQ(thumbnail->argb.size(), static_cast<std::size_t>(thumbnail->stride) * 40);
}

TEST(ThumbnailTest, RefusesFilesThatAreNotUsablePictures) {
  TempDir dir;
  testing::writeImage(dir / "whole.jpg", 300, 200, "jpeg");
  const std::string whole = testing::readFile(dir / "whole.jpg");
  // Keeps the first third of a valid JPEG, so the header reads but the pixel data ends early.
  std::ofstream(dir / "truncated.jpg", std::ios::binary) << whole.substr(0, whole.size() / 3);
  std::ofstream(dir / "text.jpg", std::ios::binary) << "this is not a picture";
  std::ofstream(dir / "empty.png", std::ios::binary);
  // A PNG header declaring 20,000 × 20,000 pixels and nothing after it.
  const std::string hugePng{'\x89', 'P',    'N',    'G',    '\r', '\n', '\x1a', '\n',   '\0',   '\0',   '\0',
                            '\x0d', 'I',    'H',    'D',    'R',  '\0', '\0',   '\x4e', '\x20', '\0',   '\0',
                            '\x4e', '\x20', '\x08', '\x06', '\0', '\0', '\0',   '\x00', '\x00', '\x00', '\x00'};
  std::ofstream(dir / "huge.png", std::ios::binary) << hugePng;
  // A directory with a picture's name must be refused like a bad file. missing.jpg below is never
  // created.
  std::filesystem::create_directory(dir / "folder.jpg");
  for (const char* name : {"truncated.jpg", "text.jpg", "empty.png", "huge.png", "folder.jpg", "missing.jpg"}) {
    EXPECT_FALSE(makeThumbnail(dir / name)) << name;
  }
}

}  // namespace
}  // namespace quorvel::pdf
