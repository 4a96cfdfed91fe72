/*
 * Reads the system clock as fractional seconds since the model's reference date.
 */
#include "QuorvelKit/Clock.h"

#include <chrono>

namespace quorvel {

Instant currentInstant() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(sinceEpoch).count() - kReferenceDateUnixOffset;
}

}  // namespace quorvel
