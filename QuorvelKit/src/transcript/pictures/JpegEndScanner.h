// Walks the marker structure of a JPEG stream as it is read and tells whether
// its end-of-image marker arrived. gdk-pixbuf's JPEG loader fills the missing
// rows of a cut-off file with gray instead of failing; this tells the two apart.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel::pdf {

class JpegEndScanner {
 public:
  void feed(const unsigned char* data, std::size_t size);
  bool sawEnd() const { return state_ == State::ended; }

 private:
  enum class State { start, markerPrefix, markerCode, lengthHigh, lengthLow, segment, entropy, entropyPrefix, ended };
  void onMarker(unsigned char code);

  State state_ = State::start;
  int startBytes_ = 0;
  bool segmentIsScan_ = false;
  std::uint32_t remaining_ = 0;
};

}  // namespace quorvel::pdf
