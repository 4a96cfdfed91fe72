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

// Writes the plane, averaged down, into every third byte of the pixbuf's rows
// starting at `channel`. Each source row is reduced across once, then added
// to the output rows it lies under.
void averageInto(const SamplePlane& plane, const AreaTaps& across, const AreaTaps& down, GdkPixbuf* pixbuf,
                 int channel) {
  const std::size_t width = across.first.size();
  const std::size_t height = down.first.size();
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  std::vector<float> reduced(width);
  std::vector<float> sum(width);
  for (std::size_t y = 0; y < height; ++y) {
    std::fill(sum.begin(), sum.end(), 0.0F);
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
    guchar* out = pixels + static_cast<std::ptrdiff_t>(y) * stride + channel;
    for (std::size_t x = 0; x < width; ++x) {
      out[3 * x] = static_cast<guchar>(std::clamp(sum[x] + 0.5F, 0.0F, 255.0F));
    }
  }
}

}  // namespace

GObjectPtr<GdkPixbuf> planarThumbnail(const SamplePlane& red, const SamplePlane& green, const SamplePlane& blue,
                                      int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  for (const SamplePlane* plane : {&red, &green, &blue}) {
    if (!plane->samples || plane->width <= 0 || plane->height <= 0 || plane->width != red.width ||
        plane->height != red.height || plane->stride < plane->width) {
      return nullptr;
    }
  }
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  if (!pixbuf) return nullptr;
  const AreaTaps across = areaTaps(red.width, width);
  const AreaTaps down = areaTaps(red.height, height);
  averageInto(red, across, down, pixbuf.get(), 0);
  averageInto(green, across, down, pixbuf.get(), 1);
  averageInto(blue, across, down, pixbuf.get(), 2);
  return pixbuf;
}

}  // namespace quorvel::pdf
