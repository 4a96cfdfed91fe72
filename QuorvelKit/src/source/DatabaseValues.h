// Conversions of raw database values shared by the listing and the loader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "QuorvelKit/Model.h"

namespace quorvel::detail {

// A stored date as an instant. Values whose magnitude exceeds 10^12 count
// nanoseconds (databases since 2017), others whole seconds. Callers treat a
// stored 0 as "no date" before converting.
inline Instant databaseDate(std::int64_t stored) {
  if (stored > 1'000'000'000'000LL || stored < -1'000'000'000'000LL) {
    return static_cast<double>(stored) / 1'000'000'000.0;
  }
  return static_cast<double>(stored);
}

// The key under which two handle identifiers name the same participant:
// e-mail addresses lower-cased; phone numbers reduced to their number
// characters and "+"; anything else lower-cased.
std::string participantKey(std::string_view identifier);

// The chat ROWIDs in decimal joined with "," (the only varying part of the
// statements that read one conversation).
std::string chatList(const std::vector<std::int64_t>& chatRowIDs);

}  // namespace quorvel::detail
