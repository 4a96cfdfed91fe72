// Writes a small Mac Contacts database (AddressBook-v22.abcddb) with the
// tables and columns the contacts reader relies on. Used by tests and the
// contacts benchmark; never by the product itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace quorvel::fixtures {

enum class AddressBookSchema {
  current,  // ZMIDDLENAME, ZORDERINGINDEX and ZADDRESSNORMALIZED present
  minimal,  // only Z_PK, the first and last name, the organisation, ZOWNER and the values
};

struct AddressBookContact {
  std::optional<std::string> first;
  std::optional<std::string> middle;
  std::optional<std::string> last;
  std::optional<std::string> organization;
  std::vector<std::string> phones;  // stored with ordering index 0, 1, …
  std::vector<std::string> emails;
};

class AddressBookWriter {
 public:
  // Creates `file` (and its folder) anew. `wal` puts it in WAL mode and keeps
  // every row in the -wal file until the writer goes, like a database in use.
  explicit AddressBookWriter(const std::filesystem::path& file, AddressBookSchema schema = AddressBookSchema::current,
                             bool wal = false);
  ~AddressBookWriter();
  AddressBookWriter(const AddressBookWriter&) = delete;
  AddressBookWriter& operator=(const AddressBookWriter&) = delete;

  // Adds a person record with its numbers and addresses; returns its Z_PK.
  std::int64_t add(const AddressBookContact& contact);
  // One number or address of `owner` with an explicit ordering index (ignored
  // by the minimal schema), for rows stored out of order.
  void addPhone(std::int64_t owner, const std::string& number, std::int64_t orderingIndex);
  void addEmail(std::int64_t owner, const std::optional<std::string>& address,
                const std::optional<std::string>& normalized, std::int64_t orderingIndex);

  void exec(const std::string& sql);
  void begin();
  void commit();

 private:
  sqlite3_stmt* prepare(const std::string& sql);

  AddressBookSchema schema_;
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
  sqlite3_stmt* insertRecord_ = nullptr;
  sqlite3_stmt* insertPhone_ = nullptr;
  sqlite3_stmt* insertEmail_ = nullptr;
};

}  // namespace quorvel::fixtures
