// The one wording of a contacts source that cannot be read.
#pragma once

#include <filesystem>
#include <string>

#include "QuorvelKit/Contacts.h"

namespace quorvel::detail {

// "Cannot read contacts from <path>: <reason>."
inline std::string cannotReadContacts(const std::filesystem::path& source, const std::string& reason) {
  return "Cannot read contacts from " + source.string() + ": " + reason + ".";
}

// Throws ContactsError cannotReadContacts(source, reason).
[[noreturn]] inline void failToReadContacts(const std::filesystem::path& source, const std::string& reason) {
  throw Contacts::ContactsError(cannotReadContacts(source, reason));
}

}  // namespace quorvel::detail
