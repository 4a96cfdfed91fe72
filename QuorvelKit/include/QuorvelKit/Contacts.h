// Contact names from an address book file.
#pragma once

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

namespace quorvel::Contacts {

struct ContactsError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads the contact names of a vCard file, a Mac Contacts database file, or a
// copied AddressBook folder: a map from ExportOptions::contactKey of each phone
// number and e-mail address to the contact's display name. Throws ContactsError
// when the source cannot be read at all. A read error part-way keeps what was
// gathered. Thread-safe; no global state.
std::map<std::string, std::string> loadNames(const std::filesystem::path& source);

}  // namespace quorvel::Contacts
