// Facts about the computer and the user that the export records.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::detail {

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
