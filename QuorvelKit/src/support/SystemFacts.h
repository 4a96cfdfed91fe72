// Facts about this computer, the user and the process that the library records.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// The password-database name of the real user ID; the user ID in decimal when
// the database has no entry for it.
std::string loginName();

// The PRETTY_NAME value of an os-release text (shell-style quoting removed);
// absent when the text has none or it is empty.
std::optional<std::string> prettyName(std::string_view osRelease);

// The system's version text: PRETTY_NAME of /etc/os-release (or
// /usr/lib/os-release), else the kernel's name and release.
std::string systemVersion();

}  // namespace quorvel::detail
