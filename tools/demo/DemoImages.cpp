/*
 * Paints simple scenes into an in-memory RGB pixel buffer, encodes them through gdk-pixbuf, and
 * assembles small JPEG, QuickTime and Core Audio byte strings by hand. encodeImage creates a
 * Canvas, hands it to one scene function that paints with fillRect, fillCircle and gradient, then
 * asks the canvas to encode itself. withExifOrientation splices an Exif segment into an already
 * encoded JPEG. quickTimeMovie and coreAudioFile write their containers as big-endian integers
 * through appendU16 and appendU32. The drawing uses no randomness, so the pixels depend only on
 * the scene and size.
 */
#include "DemoImages.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace quorvel::demo {

namespace {

// Channels are 8-bit; the scene code works out shades in int or double and truncates them with
// static_cast.
struct Colour {
  std::uint8_t r, g, b;
};

// An RGB pixel buffer with the two drawing operations the scenes need.
class Canvas {
 public:
  // The pixbuf is 8-bit RGB without alpha and is released through g_object_unref. The stride is
  // read back rather than computed as width*3 because rows may be padded.
  Canvas(int width, int height)
      : pixbuf_(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height), &g_object_unref) {
    if (!pixbuf_) throw std::runtime_error("cannot allocate an image buffer");
    width_ = width;
    height_ = height;
    stride_ = gdk_pixbuf_get_rowstride(pixbuf_.get());
    pixels_ = gdk_pixbuf_get_pixels(pixbuf_.get());
  }

  int width() const { return width_; }
  int height() const { return height_; }

  // Fills the half-open box [x0,x1)×[y0,y1), clipped to the canvas, so x1 <= x0 draws nothing. For
  // example, fillRect(0,0,w,h/12) on a 600-row canvas fills rows 0 to 49.
  void fillRect(int x0, int y0, int x1, int y1, Colour c) {
    for (int y = std::max(0, y0); y < std::min(height_, y1); ++y) {
      for (int x = std::max(0, x0); x < std::min(width_, x1); ++x) put(x, y, c);
    }
  }

  // Scans the bounding square and keeps pixels whose squared distance is at most radius². With
  // radius 2, (cx+2,cy) is kept but (cx+2,cy+1) is not, since 4+1 > 4. Products use long, and each
  // pixel is clipped individually.
  void fillCircle(int cx, int cy, int radius, Colour c) {
    for (int y = cy - radius; y <= cy + radius; ++y) {
      for (int x = cx - radius; x <= cx + radius; ++x) {
        const long dx = x - cx, dy = y - cy;
        if (dx * dx + dy * dy <= static_cast<long>(radius) * radius && x >= 0 && y >= 0 && x < width_ && y < height_) {
          put(x, y, c);
        }
      }
    }
  }

  // A vertical gradient between two colours over the rows y0..y1.
  void gradient(int y0, int y1, Colour top, Colour bottom) {
    for (int y = std::max(0, y0); y < std::min(height_, y1); ++y) {
      // t runs from 0 up to just below 1, so the last row stops short of `bottom`. For top.r 92,
      // bottom.r 190 and y0=0, y1=100, row 50 gets 92+0.5×98 = 141.
      const double t = y1 > y0 ? double(y - y0) / (y1 - y0) : 0;
      const Colour c{static_cast<std::uint8_t>(top.r + t * (bottom.r - top.r)),
                     static_cast<std::uint8_t>(top.g + t * (bottom.g - top.g)),
                     static_cast<std::uint8_t>(top.b + t * (bottom.b - top.b))};
      for (int x = 0; x < width_; ++x) put(x, y, c);
    }
  }

  // JPEG is saved at quality 85, and any other format name goes straight to gdk-pixbuf. The error
  // text is copied before the GError is freed. The buffer is copied into the string and then
  // released with g_free.
  std::string encode(const char* format) const {
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    const bool jpeg = std::string(format) == "jpeg";
    const gboolean ok =
        jpeg ? gdk_pixbuf_save_to_buffer(pixbuf_.get(), &buffer, &size, "jpeg", &error, "quality", "85", nullptr)
             : gdk_pixbuf_save_to_buffer(pixbuf_.get(), &buffer, &size, format, &error, nullptr);
    if (!ok) {
      const std::string message = error != nullptr ? error->message : "unknown error";
      if (error != nullptr) g_error_free(error);
      throw std::runtime_error(std::string("cannot encode ") + format + ": " + message);
    }
    std::string bytes(buffer, size);
    g_free(buffer);
    return bytes;
  }

 private:
  // Does no bounds check, so callers must clip first. Each pixel is three bytes because the buffer
  // has no alpha.
  void put(int x, int y, Colour c) {
    auto* p = pixels_ + static_cast<std::ptrdiff_t>(y) * stride_ + x * 3;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }

  std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> pixbuf_;
  int width_ = 0, height_ = 0, stride_ = 0;
  guchar* pixels_ = nullptr;
};

// Later shapes overwrite earlier ones. The water gradient from 5h/8 down cuts off the lower halves
// of the hill circles, and the six 3-pixel ripple strips alternate between two heights by i%2.
void drawLake(Canvas& c) {
  const int w = c.width(), h = c.height();
  c.gradient(0, h / 2, {92, 156, 222}, {190, 222, 245});
  c.fillCircle(w * 3 / 4, h / 5, h / 10, {252, 214, 92});
  for (int i = 0; i < 4; ++i) c.fillCircle(w * i / 3, h / 2 + h / 8, h / 4, {72, 128, 84});
  c.gradient(h * 5 / 8, h, {46, 104, 150}, {22, 60, 96});
  for (int i = 0; i < 6; ++i)
    c.fillRect(w / 8 + i * w / 8, h * 3 / 4 + (i % 2) * h / 20, w / 8 + i * w / 8 + w / 14,
               h * 3 / 4 + (i % 2) * h / 20 + 3, {170, 200, 225});
}

// Bubbles with i%3 == 0 (i = 0, 3, 6) sit on the left in grey, and the others sit on the right in
// blue. Widths are 40–74% of w: for i=1, 40+17 = 57%.
void drawScreenshot(Canvas& c) {
  const int w = c.width(), h = c.height();
  c.fillRect(0, 0, w, h, {250, 250, 250});
  c.fillRect(0, 0, w, h / 12, {235, 235, 240});
  c.fillCircle(w / 2, h / 24, h / 40, {160, 160, 170});
  for (int i = 0; i < 7; ++i) {
    const int y = h / 8 + i * h / 9;
    const bool mine = i % 3 != 0;
    const int bw = w * (40 + (i * 17) % 35) / 100;
    if (mine) {
      c.fillRect(w - bw - w / 20, y, w - w / 20, y + h / 14, {10, 132, 255});
    } else {
      c.fillRect(w / 20, y, w / 20 + bw, y + h / 14, {229, 229, 234});
    }
  }
  c.fillRect(w / 20, h - h / 12, w - w / 20, h - h / 40, {228, 228, 232});
}

// Stored as landscape pixels; shown upright after a quarter turn clockwise, so
// the sky, drawn along the left edge, ends up on top.
void drawPortrait(Canvas& c) {
  // Colour depends only on the column. For t=0.5 the column is sky (165,200,235), and from t=0.55
  // on it becomes ground.
  const int w = c.width(), h = c.height();
  for (int x = 0; x < w; ++x) {
    const double t = double(x) / w;
    Colour col = t < 0.55
                     ? Colour{static_cast<std::uint8_t>(120 + 90 * t), static_cast<std::uint8_t>(170 + 60 * t), 235}
                     : Colour{static_cast<std::uint8_t>(200 - 80 * t), static_cast<std::uint8_t>(170 - 40 * t), 110};
    c.fillRect(x, 0, x + 1, h, col);
  }
  // A tree: trunk from the ground (right) towards the sky (left), crown nearer the sky.
  c.fillRect(w * 55 / 100, h / 2 - h / 30, w * 85 / 100, h / 2 + h / 30, {110, 78, 50});
  c.fillCircle(w * 45 / 100, h / 2, h / 4, {54, 124, 64});
  c.fillCircle(w / 10, h * 4 / 5, h / 12, {255, 236, 150});
}

void drawGroupIcon(Canvas& c) {
  const int w = c.width(), h = c.height();
  c.fillRect(0, 0, w, h, {255, 149, 0});
  // The radius comes from the shorter side, so the circle stays inside non-square icons.
  c.fillCircle(w / 2, h / 2, std::min(w, h) * 3 / 8, {255, 255, 255});
  c.fillRect(w / 2 - w / 6, h / 2 - h / 20, w / 2 + w / 6, h / 2 + h / 6, {0, 122, 110});
  c.fillRect(w / 2 - w / 5, h / 2 - h / 5, w / 2 + w / 5, h / 2 - h / 20, {200, 60, 50});
}

void drawGarden(Canvas& c) {
  const int w = c.width(), h = c.height();
  c.fillRect(0, 0, w, h / 3, {180, 210, 240});
  c.fillRect(0, h / 3, w, h, {120, 88, 60});
  for (int row = 0; row < 4; ++row) {
    for (int i = 0; i < 8; ++i) {
      // Only the red channel varies by row, from 60 to 120, which gives each row its own shade of
      // green.
      c.fillCircle(w / 16 + i * w / 8, h / 3 + h / 10 + row * h / 6, h / 18,
                   {static_cast<std::uint8_t>(60 + row * 20), 150, 70});
    }
  }
}

// Writes the low 16 bits big-endian, high byte first.
void appendU16(std::string& out, unsigned value) {
  out += static_cast<char>((value >> 8) & 0xFF);
  out += static_cast<char>(value & 0xFF);
}

void appendU32(std::string& out, unsigned value) {
  appendU16(out, value >> 16);
  appendU16(out, value & 0xFFFF);
}

}  // namespace

std::string encodeImage(Scene scene, int width, int height, const char* format) {
  Canvas canvas(width, height);
  switch (scene) {
    case Scene::lake: drawLake(canvas); break;
    case Scene::screenshot: drawScreenshot(canvas); break;
    case Scene::portrait: drawPortrait(canvas); break;
    case Scene::groupIcon: drawGroupIcon(canvas); break;
    case Scene::garden: drawGarden(canvas); break;
  }
  return canvas.encode(format);
}

std::string withExifOrientation(const std::string& jpeg, int orientation) {
  // Requires the FF D8 start-of-image marker and at least four bytes.
  if (jpeg.size() < 4 || static_cast<unsigned char>(jpeg[0]) != 0xFF || static_cast<unsigned char>(jpeg[1]) != 0xD8) {
    throw std::runtime_error("not a JPEG file");
  }
  std::size_t rest = 2;
  // Drop a JFIF APP0 segment: an Exif file starts with APP1.
  if (static_cast<unsigned char>(jpeg[2]) == 0xFF && static_cast<unsigned char>(jpeg[3]) == 0xE0 && jpeg.size() > 6) {
    // The APP0 length counts its own two bytes, so rest skips SOI, marker and segment. A length of
    // 16 gives rest 20.
    const std::size_t length = (static_cast<unsigned char>(jpeg[4]) << 8) | static_cast<unsigned char>(jpeg[5]);
    rest = 4 + length;
  }
  // The TIFF block totals 26 bytes: an 8-byte header, a 2-byte count, one 12-byte entry and a
  // 4-byte next offset.
  std::string tiff("MM\0\x2a", 4);  // big-endian TIFF header
  appendU32(tiff, 8);               // first IFD right after the header
  appendU16(tiff, 1);               // one entry
  appendU16(tiff, 0x0112);          // Orientation
  appendU16(tiff, 3);               // SHORT
  appendU32(tiff, 1);               // one value
  appendU16(tiff, static_cast<unsigned>(orientation));
  appendU16(tiff, 0);  // padding of the 4-byte value field
  appendU32(tiff, 0);  // no next IFD

  std::string segment("\xFF\xE1", 2);
  // The length covers itself, "Exif\0\0" and the TIFF block, but not the FF E1 marker: 2+6+26 =
  // 34.
  appendU16(segment, static_cast<unsigned>(2 + 6 + tiff.size()));
  segment.append("Exif\0\0", 6);
  segment += tiff;
  return jpeg.substr(0, 2) + segment + jpeg.substr(rest);
}

// The boxes are ftyp (20 bytes: size, type, brand, minor version, one compatible brand), an 8-byte
// wide header, and mdat (8+2048). The total is 2084 bytes, and the filler comes from a fixed
// formula.
std::string quickTimeMovie() {
  std::string out;
  // ftyp: major brand "qt  ", minor version, compatible brands.
  appendU32(out, 20);
  out += "ftypqt  ";
  appendU32(out, 0x00000200);
  out += "qt  ";
  // wide + mdat with a little filler data, as a capture writes before its moov.
  appendU32(out, 8);
  out += "wide";
  std::string data(2048, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  appendU32(out, static_cast<unsigned>(8 + data.size()));
  out += "mdat";
  out += data;
  return out;
}

// CAF chunks carry a 4-byte type and a 64-bit size, written here as two U32s with a zero high
// half. The desc chunk's 32 bytes are an 8-byte rate, 4-byte format and five U32s. The 8820 silent
// bytes are 4410 two-byte frames, a tenth of 44100, and the data size adds 4 for the edit count.
std::string coreAudioFile() {
  std::string out("caff", 4);
  appendU16(out, 1);  // version
  appendU16(out, 0);  // flags
  // 'desc' chunk: 32 bytes of audio description (44.1 kHz, linear PCM, mono, 16-bit).
  out += "desc";
  appendU32(out, 0);
  appendU32(out, 32);
  out += std::string("\x40\xE5\x88\x80\x00\x00\x00\x00", 8);  // 44100.0 as a big-endian double
  out += "lpcm";
  appendU32(out, 2);                      // flags: little-endian
  appendU32(out, 2);                      // bytes per packet
  appendU32(out, 1);                      // frames per packet
  appendU32(out, 1);                      // channels
  appendU32(out, 16);                     // bits per channel
  const std::string silence(8820, '\0');  // a tenth of a second
  out += "data";
  appendU32(out, 0);
  appendU32(out, static_cast<unsigned>(4 + silence.size()));
  appendU32(out, 0);  // edit count
  out += silence;
  return out;
}

}  // namespace quorvel::demo
