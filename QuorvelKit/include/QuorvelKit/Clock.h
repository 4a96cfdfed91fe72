// Where "now" is read. Operations that write the current date (the report's
// preparation time, the export name) take a Clock so that tests can fix it.
#pragma once

#include <functional>

#include "QuorvelKit/Model.h"

namespace quorvel {

// Returns the current instant each time it is called.
using Clock = std::function<Instant()>;

// The system's wall clock as an Instant (seconds since 2001-01-01 UTC).
Instant currentInstant();

}  // namespace quorvel
