// Facts about this computer and process that the library records.
#pragma once

#include <string>

#include "QuorvelKit/Model.h"

namespace quorvel::detail {

// The computer's user-visible name: PRETTY_HOSTNAME of /etc/machine-info when
// set, otherwise the network host name.
std::string computerName();

// A new random UUID in canonical upper-case form (36 characters).
std::string randomUUID();

// The current time as seconds since 2001-01-01 UTC.
Instant now();

// Reads KEY=VALUE from a shell-style file such as /etc/os-release, with
// quotes and backslash escapes removed; empty when absent.
std::string shellStyleValue(const std::string& file, const std::string& key);

}  // namespace quorvel::detail
