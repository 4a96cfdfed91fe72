/*
 * A loadNames that reads nothing: every call throws ContactsError naming the source.
 */
#include "QuorvelKit/Contacts.h"

namespace quorvel::Contacts {

std::map<std::string, std::string> loadNames(const std::filesystem::path& source) {
  throw ContactsError("Contacts cannot be read yet: " + source.string());
}

}  // namespace quorvel::Contacts
