// The one wording of a contacts source that cannot be read.
#pragma once

#include <filesystem>
#include <string>

#include "QuorvelKit/Contacts.h"

namespace quorvel::detail {

// Throws ContactsError "Cannot read contacts from <path>: <reason>."
[[noreturn]] inline void failToReadContacts(const std::filesystem::path& source, const std::string& reason) {
  throw Contacts::ContactsError("Cannot read contacts from " + source.string() + ": " + reason + ".");
}

}  // namespace quorvel::detail
