#include "transcript/pictures/PlanarThumbnail.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace quorvel::pdf {

namespace {

// For each output sample, the source samples it covers and each one's share
// of it, kept in one array: output i reads `count[i]` samples from `first[i]`
// with the weights from `weightStart[i]`; a sample's weights add up to 1.
struct AreaTaps {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<std::size_t> weightStart;
  std::vector<float> weights;
};

// Output sample i covers source coordinates [i·s, (i+1)·s), s = source / target.
AreaTaps areaTaps(int source, int target) {
  AreaTaps taps;
  const double scale = static_cast<double>(source) / target;
  for (int i = 0; i < target; ++i) {
    const double begin = i * scale;
    const double end = std::min<double>(source, (i + 1) * scale);
    const int first = std::min(source - 1, static_cast<int>(std::floor(begin)));
    taps.first.push_back(first);
    taps.weightStart.push_back(taps.weights.size());
    int count = 0;
    for (int s = first; s < source && s < end; ++s) {
      const double covered = std::min<double>(end, s + 1) - std::max<double>(begin, s);
      if (covered <= 0) continue;
      taps.weights.push_back(static_cast<float>(covered / (end - begin)));
      ++count;
    }
    if (count == 0) {
      taps.weights.push_back(1.0F);
      count = 1;
    }
    taps.count.push_back(count);
  }
  return taps;
}

// The plane averaged down to `across` × `down` samples, a row after another.
// Each source row is reduced across once, then added to the output rows it
// lies under.
std::vector<float> averaged(const SamplePlane& plane, const AreaTaps& across, const AreaTaps& down) {
  const std::size_t width = across.first.size();
  const std::size_t height = down.first.size();
  std::vector<float> result(width * height);
  std::vector<float> reduced(width);
  for (std::size_t y = 0; y < height; ++y) {
    float* sum = result.data() + y * width;
    const float* rowWeights = down.weights.data() + down.weightStart[y];
    for (int k = 0; k < down.count[y]; ++k) {
      const std::uint8_t* in = plane.samples + static_cast<std::ptrdiff_t>(down.first[y] + k) * plane.stride;
      for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t* samples = in + across.first[x];
        const float* weights = across.weights.data() + across.weightStart[x];
        float value = 0;
        for (int j = 0; j < across.count[x]; ++j) value += weights[j] * static_cast<float>(samples[j]);
        reduced[x] = value;
      }
      const float weight = rowWeights[k];
      for (std::size_t x = 0; x < width; ++x) sum[x] += weight * reduced[x];
    }
  }
  return result;
}

// The plane averaged down to the pixbuf's size.
std::vector<float> averagedTo(const SamplePlane& plane, const GdkPixbuf* pixbuf) {
  return averaged(plane, areaTaps(plane.width, gdk_pixbuf_get_width(pixbuf)),
                  areaTaps(plane.height, gdk_pixbuf_get_height(pixbuf)));
}

guchar toByte(float value) { return static_cast<guchar>(std::clamp(value + 0.5F, 0.0F, 255.0F)); }

// Calls `pixel(out, i)` for every pixel of the pixbuf, `out` its three bytes
// and `i` its index in the averaged planes.
template <typename Pixel>
void fill(GdkPixbuf* pixbuf, Pixel pixel) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (int y = 0; y < height; ++y) {
    guchar* out = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) pixel(out + 3 * x, static_cast<std::size_t>(y) * width + x);
  }
}

bool usable(const SamplePlane& plane) {
  return plane.samples && plane.width > 0 && plane.height > 0 && plane.stride >= plane.width;
}

}  // namespace

GObjectPtr<GdkPixbuf> planarThumbnail(const SamplePlane& red, const SamplePlane& green, const SamplePlane& blue,
                                      int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  for (const SamplePlane* plane : {&red, &green, &blue}) {
    if (!usable(*plane) || plane->width != red.width || plane->height != red.height) return nullptr;
  }
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  if (!pixbuf) return nullptr;
  const std::vector<float> r = averagedTo(red, pixbuf.get());
  const std::vector<float> g = averagedTo(green, pixbuf.get());
  const std::vector<float> b = averagedTo(blue, pixbuf.get());
  fill(pixbuf.get(), [&](guchar* out, std::size_t i) {
    out[0] = toByte(r[i]);
    out[1] = toByte(g[i]);
    out[2] = toByte(b[i]);
  });
  return pixbuf;
}

GObjectPtr<GdkPixbuf> ycbcrThumbnail(const SamplePlane& luma, const SamplePlane& blueDifference,
                                     const SamplePlane& redDifference, const YCbCrMatrix& matrix, int width,
                                     int height) {
  if (width <= 0 || height <= 0 || !usable(luma)) return nullptr;
  // Chroma planes have the luma's size or half of it, rounded up.
  auto fits = [](int chroma, int full) { return chroma == full || chroma == (full + 1) / 2; };
  for (const SamplePlane* plane : {&blueDifference, &redDifference}) {
    if (!usable(*plane) || plane->width != blueDifference.width || plane->height != blueDifference.height ||
        !fits(plane->width, luma.width) || !fits(plane->height, luma.height)) {
      return nullptr;
    }
  }
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  if (!pixbuf) return nullptr;
  const std::vector<float> y = averagedTo(luma, pixbuf.get());
  const std::vector<float> cb = averagedTo(blueDifference, pixbuf.get());
  const std::vector<float> cr = averagedTo(redDifference, pixbuf.get());
  // The conversion is affine, so converting the means gives the mean of the
  // converted samples (up to clipping) without a full-size RGB image.
  const auto kr = static_cast<float>(matrix.kr);
  const auto kb = static_cast<float>(matrix.kb);
  const float kg = 1.0F - kr - kb;
  const float lumaScale = matrix.fullRange ? 1.0F : 255.0F / 219.0F;
  const float lumaOffset = matrix.fullRange ? 0.0F : 16.0F;
  const float chromaScale = matrix.fullRange ? 1.0F : 255.0F / 224.0F;
  const float redFromCr = 2.0F * (1.0F - kr) * chromaScale;
  const float blueFromCb = 2.0F * (1.0F - kb) * chromaScale;
  const float greenFromCb = -2.0F * kb * (1.0F - kb) / kg * chromaScale;
  const float greenFromCr = -2.0F * kr * (1.0F - kr) / kg * chromaScale;
  fill(pixbuf.get(), [&](guchar* out, std::size_t i) {
    const float l = (y[i] - lumaOffset) * lumaScale;
    const float u = cb[i] - 128.0F;
    const float v = cr[i] - 128.0F;
    out[0] = toByte(l + redFromCr * v);
    out[1] = toByte(l + greenFromCb * u + greenFromCr * v);
    out[2] = toByte(l + blueFromCb * u);
  });
  return pixbuf;
}

}  // namespace quorvel::pdf
