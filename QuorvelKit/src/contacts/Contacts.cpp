/*
 * Turns a path into the name map. A regular file is judged by its first 1 MiB chunk: an SQLite
 * header sends it to the database reader, a UTF-16 byte-order mark is refused, and anything else
 * is parsed as vCard text chunk by chunk. A folder is read as its own Contacts database followed
 * by each Sources subfolder's database, and one unreadable database is passed over as long as
 * another reads. loadNamesWithin creates a single budget and name map for the whole read, so text
 * from all sources counts together, and the first source to claim a key keeps it.
 */
#include "QuorvelKit/Contacts.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "contacts/AddressBookDatabase.h"
#include "contacts/ContactNames.h"
#include "contacts/ContactsFailure.h"
#include "contacts/ContactsReading.h"
#include "contacts/SourceFile.h"
#include "contacts/VCardParser.h"

namespace quorvel::Contacts {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDatabaseName = "AddressBook-v22.abcddb";
// The 16-byte SQLite header with its final NUL, which the explicit length keeps in the view.
constexpr std::string_view kSQLiteHeader{"SQLite format 3\0", 16};
// The first chunk of this size also serves to tell the file's kind.
constexpr std::size_t kChunkSize = 1u << 20;
// A vCard file shows a BEGIN:VCARD line within its first 64 KiB; anything else
// is not read to the end just to be refused.
constexpr std::size_t kLongestPreamble = 64u << 10;

const char* const kNotContacts = "it is neither a vCard file nor a Contacts database";

void readVCard(detail::SourceFile& file, std::vector<char>& buffer, std::size_t filled, const fs::path& path,
               detail::ContactNameMap& names) {
  detail::VCardParser parser([&](const detail::ContactCard& card) {
    // The card's raw values are charged before add, which charges each entry it makes on its own,
    // so a card's text counts even when it yields no entry.
    std::size_t text = card.fullName.size() + card.organization.size();
    for (const auto& value : card.phones) text += value.size();
    for (const auto& value : card.emails) text += value.size();
    names.budget().charge(text);
    names.add(card.fullName, card.organization, card.phones, card.emails);
  });
  std::size_t total = 0;
  while (filled > 0) {
    parser.feed(std::string_view(buffer.data(), filled));
    total += filled;
    // With 1 MiB chunks, the first full chunk already passes 64 KiB, so a large file whose opening
    // text holds no BEGIN:VCARD line already read is refused without reading further.
    if (total >= kLongestPreamble && !parser.sawCard()) detail::failToReadContacts(path, kNotContacts);
    try {
      filled = file.read(buffer.data(), buffer.size());
    } catch (const std::system_error&) {
      break;  // a read error part-way: the cards read so far stand
    }
  }
  parser.finish();
  // This check also covers files shorter than kLongestPreamble, including an empty file, where
  // filled is 0 and the loop never runs.
  if (!parser.sawCard()) detail::failToReadContacts(path, kNotContacts);
}

void readFile(const fs::path& path, detail::ContactNameMap& names) {
  std::vector<char> buffer(kChunkSize);
  std::size_t filled = 0;
  {
    detail::SourceFile file(path);
    try {
      filled = file.read(buffer.data(), buffer.size());
    } catch (const std::system_error& error) {
      // A failure on the first chunk is fatal, unlike a failure on a later chunk inside readVCard.
      detail::failToReadContacts(path, error.code().message());
    }
    const std::string_view start(buffer.data(), filled);
    // A file shorter than 16 bytes cannot match the header and goes to the vCard reader.
    if (start.substr(0, kSQLiteHeader.size()) != kSQLiteHeader) {
      // These are the UTF-16 byte-order marks, little-endian and big-endian.
      if (start.substr(0, 2) == "\xFF\xFE" || start.substr(0, 2) == "\xFE\xFF") {
        detail::failToReadContacts(path, "it is UTF-16 text; export the vCard file as UTF-8");
      }
      readVCard(file, buffer, filled, path, names);
      return;
    }
  }
  detail::readAddressBookDatabase(path, names);
}

// The folder's own database first, then Sources/*/ in name order.
std::vector<fs::path> folderDatabases(const fs::path& folder) {
  std::vector<fs::path> databases;
  std::error_code error;
  if (fs::exists(folder / kDatabaseName, error)) databases.push_back(folder / kDatabaseName);
  std::vector<fs::path> sources;
  // A missing or unreadable Sources folder sets error and yields no sources; an error part-way
  // through stops the walk and keeps the sources found so far.
  for (fs::directory_iterator it(folder / "Sources", error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (fs::exists(it->path() / kDatabaseName, ignored)) sources.push_back(it->path());
  }
  // Folders are sorted by name as bytes, so the order in which they claim keys does not depend on
  // the directory listing.
  std::sort(sources.begin(), sources.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  for (const auto& source : sources) databases.push_back(source / kDatabaseName);
  return databases;
}

void readFolder(const fs::path& folder, detail::ContactNameMap& names) {
  const auto databases = folderDatabases(folder);
  if (databases.empty()) {
    detail::failToReadContacts(folder, std::string("the folder holds no ") + kDatabaseName);
  }
  std::optional<ContactsError> firstError;
  bool anyRead = false;
  // The order matters: a key claimed by an earlier database is skipped in later ones.
  for (const auto& database : databases) {
    try {
      detail::readAddressBookDatabase(database, names);
      anyRead = true;
    } catch (const detail::ContactTextOverflow&) {
      throw;  // the text of all of them counts together
    } catch (const ContactsError& error) {
      // One damaged account database does not hide the others.
      if (!firstError) firstError = error;
    }
  }
  // firstError is always set here: databases is not empty, and each database either read or stored
  // an error.
  if (!anyRead) throw *firstError;
}

}  // namespace

// Calls the shared reader with the library's own cap on contact text.
std::map<std::string, std::string> loadNames(const fs::path& source) {
  return detail::loadNamesWithin(source, kMostContactText);
}

}  // namespace quorvel::Contacts

namespace quorvel::detail {

namespace fs = std::filesystem;

std::map<std::string, std::string> loadNamesWithin(const fs::path& source, std::size_t textBudget) {
  std::error_code error;
  const auto status = fs::status(source, error);
  // Checked first, so a missing path gets its own wording instead of the system message.
  if (status.type() == fs::file_type::not_found) failToReadContacts(source, "no such file or folder");
  if (error) failToReadContacts(source, error.message());

  // The budget and map live for the whole read and are shared by every database of a folder.
  ContactTextBudget budget(source, textBudget);
  ContactNameMap names(budget);
  // fs::status follows symbolic links, so a link to a folder is read as a folder.
  if (fs::is_directory(status)) {
    Contacts::readFolder(source, names);
  } else {
    Contacts::readFile(source, names);
  }
  return names.take();
}

}  // namespace quorvel::detail
