#include "contacts/AddressBookDatabase.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "QuorvelKit/SQLiteDatabase.h"
#include "contacts/ContactsFailure.h"
#include "source/TableCheck.h"
#include "support/DatabaseCopy.h"

namespace quorvel::detail {

namespace fs = std::filesystem;

namespace {

struct Record {
  std::int64_t key = 0;
  std::string fullName;
  std::string organization;
};

// A phone number or e-mail address and the record that owns it.
struct OwnedValue {
  std::int64_t owner = 0;
  std::string text;
};

// The characters of a stored text that are read: as many as a name keeps and
// one more, so that the cut of a longer name shows. A longer text (a hostile
// name of hundreds of megabytes) is never held whole.
constexpr std::size_t kLongestText = kLongestName + 1;

// `expression` read only as far as kLongestText.
std::string capped(const std::string& expression) {
  return "substr(" + expression + ", 1, " + std::to_string(kLongestText) + ")";
}

// The column if the table has it, else NULL: older databases lack some columns.
std::string columnOrNull(const std::set<std::string>& columns, const char* name) {
  return columns.count(name) != 0 ? name : "NULL";
}

// The text column capped, or NULL.
std::string textOrNull(const std::set<std::string>& columns, const char* name) {
  return columns.count(name) != 0 ? capped(name) : "NULL";
}

// "ORDER BY ZOWNER, ZORDERINGINDEX, Z_PK" with the columns the table has.
std::string ownedOrder(const std::set<std::string>& columns) {
  std::string order = " ORDER BY ZOWNER";
  if (columns.count("ZORDERINGINDEX") != 0) order += ", ZORDERINGINDEX";
  order += columns.count("Z_PK") != 0 ? ", Z_PK" : ", ROWID";
  return order;
}

// Runs `sql`, keeping the rows read before a failure part-way.
void queryKeepingRows(const SQLiteDatabase& database, const std::string& sql,
                      const SQLiteDatabase::RowHandler& handler) {
  try {
    database.query(sql, handler);
  } catch (const SQLiteError&) {
    // A damaged page part-way: what was read stands, as the enumeration would.
  }
}

std::vector<OwnedValue> ownedValues(const SQLiteDatabase& database, const char* table,
                                    const std::set<std::string>& columns, const std::string& valueExpression,
                                    ContactTextBudget& budget) {
  std::vector<OwnedValue> values;
  if (columns.count("ZOWNER") == 0) return values;
  queryKeepingRows(database, "SELECT ZOWNER, " + capped(valueExpression) + " FROM " + table + ownedOrder(columns),
                   [&](const SQLiteDatabase::Row& row) {
                     auto text = row.textColumn(1);
                     if (!text || text->empty()) return;
                     budget.charge(text->size());
                     values.push_back({row.integerColumn(0), std::move(*text)});
                   });
  // ZOWNER holding text (a damaged row) sorts apart in SQL; order by the number read.
  std::stable_sort(values.begin(), values.end(),
                   [](const OwnedValue& a, const OwnedValue& b) { return a.owner < b.owner; });
  return values;
}

// The texts owned by `key`, advancing `next` through values sorted by owner.
std::vector<std::string> takeOwned(const std::vector<OwnedValue>& values, std::size_t& next, std::int64_t key) {
  std::vector<std::string> owned;
  while (next < values.size() && values[next].owner < key) ++next;
  while (next < values.size() && values[next].owner == key) owned.push_back(values[next++].text);
  return owned;
}

}  // namespace

void readAddressBookDatabase(const fs::path& file, ContactNameMap& names) {
  std::optional<DatabaseCopy> copy;
  try {
    copy.emplace(file, SnapshotContents::contacts);
  } catch (const fs::filesystem_error& error) {
    failToReadContacts(file, "it cannot be copied (" + error.code().message() + ")");
  }

  std::optional<SQLiteDatabase> database;
  std::set<std::string> recordColumns, phoneColumns, emailColumns;
  try {
    database.emplace(copy->path());
    if (auto reason = nonTableReason(*database, {"ZABCDRECORD", "ZABCDPHONENUMBER", "ZABCDEMAILADDRESS"})) {
      failToReadContacts(file, *reason);
    }
    recordColumns = database->columnNames("ZABCDRECORD");
    phoneColumns = database->columnNames("ZABCDPHONENUMBER");
    emailColumns = database->columnNames("ZABCDEMAILADDRESS");
  } catch (const SQLiteError& error) {
    failToReadContacts(file, std::string("it is not a readable database (") + error.what() + ")");
  }
  if (recordColumns.count("Z_PK") == 0) {
    failToReadContacts(file, "it is not a Contacts database (it has no ZABCDRECORD table)");
  }

  ContactTextBudget& budget = names.budget();
  std::vector<Record> records;
  queryKeepingRows(
      *database,
      "SELECT Z_PK, " + textOrNull(recordColumns, "ZFIRSTNAME") + ", " + textOrNull(recordColumns, "ZMIDDLENAME") +
          ", " + textOrNull(recordColumns, "ZLASTNAME") + ", " + textOrNull(recordColumns, "ZORGANIZATION") +
          " FROM ZABCDRECORD ORDER BY Z_PK",
      [&](const SQLiteDatabase::Row& row) {
        const auto first = row.textColumn(1).value_or("");
        const auto middle = row.textColumn(2).value_or("");
        const auto last = row.textColumn(3).value_or("");
        Record record{row.integerColumn(0), joinNameParts({first, middle, last}), row.textColumn(4).value_or("")};
        budget.charge(record.fullName.size() + record.organization.size());
        records.push_back(std::move(record));
      });

  const bool hasNumbers = phoneColumns.count("ZFULLNUMBER") != 0;
  const auto phones = hasNumbers ? ownedValues(*database, "ZABCDPHONENUMBER", phoneColumns, "ZFULLNUMBER", budget)
                                 : std::vector<OwnedValue>();
  const std::string address = columnOrNull(emailColumns, "ZADDRESS");
  const std::string normalized = columnOrNull(emailColumns, "ZADDRESSNORMALIZED");
  const auto emails = ownedValues(*database, "ZABCDEMAILADDRESS", emailColumns,
                                  "COALESCE(NULLIF(" + address + ", ''), " + normalized + ")", budget);

  std::size_t nextPhone = 0;
  std::size_t nextEmail = 0;
  for (const Record& record : records) {
    names.add(record.fullName, record.organization, takeOwned(phones, nextPhone, record.key),
              takeOwned(emails, nextEmail, record.key));
  }
}

}  // namespace quorvel::detail
