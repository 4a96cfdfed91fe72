#include "transcript/pictures/JpegEndScanner.h"

#include <algorithm>
#include <cstring>

namespace quorvel::pdf {

void JpegEndScanner::onMarker(unsigned char code) {
  if (code == 0xD9) {
    state_ = State::ended;
  } else if ((code >= 0xD0 && code <= 0xD7) || code == 0x01 || code == 0xD8) {
    state_ = State::markerPrefix;  // markers without a length
  } else {
    segmentIsScan_ = code == 0xDA;
    state_ = State::lengthHigh;
  }
}

void JpegEndScanner::feed(const unsigned char* data, std::size_t size) {
  for (std::size_t i = 0; i < size && state_ != State::ended; ++i) {
    // Segment bodies are skipped and entropy-coded data searched for its next
    // 0xFF a block at a time: these are nearly all of a photo's bytes.
    if (state_ == State::segment) {
      const std::size_t skipped = std::min<std::size_t>(remaining_, size - i);
      remaining_ -= static_cast<std::uint32_t>(skipped);
      i += skipped - 1;
      if (remaining_ == 0) state_ = segmentIsScan_ ? State::entropy : State::markerPrefix;
      continue;
    }
    if (state_ == State::entropy) {
      const void* prefix = std::memchr(data + i, 0xFF, size - i);
      if (!prefix) break;
      i = static_cast<std::size_t>(static_cast<const unsigned char*>(prefix) - data);
      state_ = State::entropyPrefix;
      continue;
    }
    const unsigned char byte = data[i];
    switch (state_) {
      case State::start:
        // The two bytes of the start-of-image marker.
        if (++startBytes_ == 2) state_ = State::markerPrefix;
        break;
      case State::markerPrefix:
        if (byte == 0xFF) state_ = State::markerCode;
        break;
      case State::markerCode:
        if (byte != 0xFF) onMarker(byte);
        break;
      case State::lengthHigh:
        remaining_ = static_cast<std::uint32_t>(byte) << 8;
        state_ = State::lengthLow;
        break;
      case State::lengthLow:
        remaining_ |= byte;
        remaining_ = remaining_ >= 2 ? remaining_ - 2 : 0;
        state_ = remaining_ > 0 ? State::segment : (segmentIsScan_ ? State::entropy : State::markerPrefix);
        break;
      case State::entropyPrefix:
        if (byte == 0x00 || (byte >= 0xD0 && byte <= 0xD7)) {
          state_ = State::entropy;  // stuffed byte or restart marker
        } else if (byte != 0xFF) {
          onMarker(byte);
        }
        break;
      case State::segment:
      case State::entropy:  // both handled above
      case State::ended: break;
    }
  }
}

}  // namespace quorvel::pdf
