// Sentences of the cover that are built from numbers and zones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "QuorvelKit/Model.h"

namespace quorvel::pdf {

// The sentence that states the export's time zone between two instants:
// "All times are shown in <id> (<offset>)." when the zone's offset is the same
// at both, else a sentence naming both offsets and the daylight-saving change.
// Only the two instants are compared.
std::string timeZoneDescription(std::string_view timeZone, Instant from, Instant to);

// The note of a message some of whose ink lies beyond the clip of its items.
inline constexpr const char* kMarksDrawnClipped = "Some marks of this message are drawn clipped";

// The note of a message whose text holds `count` direction controls that are
// not laid out: "This message holds N direction-control characters that are
// not applied" ("1 direction-control character that is" for one).
std::string unappliedDirectionControls(std::size_t count);

// n in decimal + " " + word, with "s" appended unless n is exactly 1.
std::string plural(std::int64_t n, std::string_view word);

}  // namespace quorvel::pdf
