// The memory that picture decoders of the process hold at once, counted in
// decoded pixels. Thumbnails are decoded on every core, but a full-size photo
// takes tens of megabytes while it is decoded: a decoder asks for its image's
// pixels once it knows the size and waits while others hold too many.
#pragma once

#include <cstddef>

namespace quorvel::pdf {

// Pixels all decoders may hold together: four pictures of 12 million pixels,
// three phone photos of 4032 × 3024.
inline constexpr double kDecodeBudgetPixels = 48.0e6;
// What a gdk-pixbuf loader that tells the size only after decoding is counted
// as: a 12-megapixel phone photo.
inline constexpr double kUnannouncedPicturePixels = 12.0e6;

// A share of the budget, given back when destroyed (or moved from).
class DecodeLease {
 public:
  DecodeLease() = default;
  // Waits until `pixels` fit into the budget beside the other leases (a
  // picture larger than the whole budget waits until it is alone), or at
  // most a few seconds.
  explicit DecodeLease(double pixels);
  ~DecodeLease();
  DecodeLease(DecodeLease&& other) noexcept;
  DecodeLease& operator=(DecodeLease&& other) noexcept;
  DecodeLease(const DecodeLease&) = delete;
  DecodeLease& operator=(const DecodeLease&) = delete;

  bool held() const { return pixels_ >= 0; }

 private:
  void release();
  double pixels_ = -1;  // -1: no lease held
};

}  // namespace quorvel::pdf
