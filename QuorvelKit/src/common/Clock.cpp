/*
 * Gives the current time as an Instant by forwarding to detail::now.
 */
#include "QuorvelKit/Clock.h"

#include "support/SystemFacts.h"

namespace quorvel {

Instant currentInstant() { return detail::now(); }

}  // namespace quorvel
