// How the process's memory is kept while pictures are decoded. A 12-megapixel
// HEIC photo passes through some 70 MB of decoder buffers. Left to glibc's
// defaults, buffers this large are mapped afresh for every photo and given
// back after it, and filling new pages costs more than decoding on a virtual
// machine. So the allocator keeps them (the thresholds glibc itself settles at
// after the first large buffer), and what is free is given back once the
// pictures of a transcript are done.
#pragma once

#include <cstddef>

#include "transcript/pictures/DecodeBudget.h"

namespace quorvel::pdf {

// The threads HEIF photos are decoded on (each decoder has threads of its
// own): as many as the decode budget lets decode a phone photo at once, so
// that the buffers kept between photos are those of that many decoders. Each
// thread's heap keeps the most one decoder held (some 70 MB for 12
// megapixels), whether the thread decodes or waits for the budget, so a
// thread more than the budget admits only adds its heap.
inline constexpr std::size_t kHeifDecodingThreads = 3;

// A phone's 12-megapixel photo, 4032 × 3024 pixels: a little more than
// kUnannouncedPicturePixels, so that the budget holds three of them, not four.
inline constexpr double kPhonePhotoPixels = 4032.0 * 3024.0;
static_assert(kHeifDecodingThreads * kPhonePhotoPixels <= kDecodeBudgetPixels &&
                  (kHeifDecodingThreads + 1) * kPhonePhotoPixels > kDecodeBudgetPixels,
              "one HEIF decoding thread for each phone photo the budget admits at once");

// Held while pictures are decoded; the first one sets the allocator up (once
// per process), the last one to end gives free memory back to the system.
class PictureDecodingMemory {
 public:
  PictureDecodingMemory();
  ~PictureDecodingMemory();
  PictureDecodingMemory(const PictureDecodingMemory&) = delete;
  PictureDecodingMemory& operator=(const PictureDecodingMemory&) = delete;
};

}  // namespace quorvel::pdf
