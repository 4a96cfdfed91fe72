// Contact names from an address book the user points at: a vCard file (2.1,
// 3.0 or 4.0, as the Contacts apps of a Mac, an iPhone or a web mail service
// export it), a copy of a Mac's Contacts database (AddressBook-v22.abcddb), or
// the copied AddressBook folder holding one and its Sources/*/ databases.
//
// The result maps ExportOptions::contactKey of every phone number and e-mail
// address to the name shown for its contact, ready for
// ExportOptions::contactNames. Each contact's name is its full name (the vCard
// FN, else the N parts given, middle and family joined with single spaces; in a
// Mac database first, middle and last name), else its organisation; a contact
// with neither adds nothing. A name of more than 1,000 characters keeps its
// first 1,000 and ends in "…". Its phone numbers are taken in order, then its
// e-mail addresses; an empty key is never entered, and the first contact (in
// file order, then database order) to claim a key keeps it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

namespace quorvel::Contacts {

// The source cannot be read at all. what() is a readable sentence naming the
// path, such as "Cannot read contacts from /x/contacts.vcf: it is neither a
// vCard file nor a Contacts database."
struct ContactsError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The most contact text one read may hold, in bytes (64 MB): the values read
// from its sources and the names entered for numbers and addresses.
inline constexpr std::size_t kMostContactText = 64 * 1000 * 1000;

// Reads the contact names of a vCard file, a Mac Contacts database file, or a
// copied AddressBook folder: a map from ExportOptions::contactKey of each phone
// number and e-mail address to the contact's display name.
//
// A database is never opened in place: it is copied with its -wal and -shm
// companions into a private folder under the temporary directory, read from
// there read-only, and the copy is removed before this returns (also on
// failure); a signal handled by ProcessCleanup removes it too, and one left by
// a killed process goes with the next start's sweep of stale snapshots. The
// vCard file is read in chunks, never changed.
//
// Throws ContactsError when the source cannot be read at all: a missing path, a
// path that is not a regular file or folder, a file that is neither a vCard nor
// an address-book database, a folder with no database, a database whose tables
// read are views or virtual tables or have columns computed when read. A read
// error part-way keeps what was gathered until then; in a folder, a database
// that cannot be read is passed over as long as another one can. Each text a
// database holds is read only as far as a name can show it. Throws
// ContactsError "… its contacts hold more than 64 MB of text, …" once the read
// passes kMostContactText, in a folder too. Thread-safe; no global state.
std::map<std::string, std::string> loadNames(const std::filesystem::path& source);

}  // namespace quorvel::Contacts
