// A seeded generator for the generated Messages folders (demo and benchmark):
// SplitMix64, whose output is the same on every platform, unlike the standard
// library's distributions.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace quorvel::fixtures {

class SeededRandom {
 public:
  explicit SeededRandom(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A number in [0, n); n > 0.
  std::uint64_t below(std::uint64_t n) { return next() % n; }
  // A number in [0, 1).
  double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  bool chance(double p) { return unit() < p; }

  // An upper-case version-4 UUID, as Messages writes GUIDs.
  std::string uuid() {
    const std::uint64_t a = next(), b = next();
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%08X-%04X-4%03X-%04X-%012llX", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFF),
                  static_cast<unsigned>(0x8000 | ((b >> 48) & 0x3FFF)),
                  static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
    return buffer;
  }

 private:
  std::uint64_t state_;
};

}  // namespace quorvel::fixtures
