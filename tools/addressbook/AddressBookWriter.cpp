/*
 * Builds a small SQLite contacts database in one of two layouts, for tests to read. The
 * constructor creates the file, sets up the tables and prepares three insert statements once, and
 * keeps them all so the destructor can release them. add() inserts a person row, reads back its
 * new Z_PK, and passes that key as ZOWNER to the phone and email inserts. begin() and commit() let
 * a caller group many adds into one transaction.
 */
#include "AddressBookWriter.h"

#include <sqlite3.h>

#include <stdexcept>

#include "SQLiteWriting.h"

namespace quorvel::fixtures {

namespace {

// The tables as a current Mac stores them, cut down to the columns of interest
// plus a few the reader must pass over.
constexpr const char* kCurrentSchema = R"(
CREATE TABLE ZABCDRECORD (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZFIRSTNAME VARCHAR,
  ZMIDDLENAME VARCHAR, ZLASTNAME VARCHAR, ZNICKNAME VARCHAR, ZORGANIZATION VARCHAR, ZNAME VARCHAR, ZUNIQUEID VARCHAR);
CREATE TABLE ZABCDPHONENUMBER (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZISPRIMARY INTEGER,
  ZORDERINGINDEX INTEGER, ZOWNER INTEGER, ZFULLNUMBER VARCHAR, ZLABEL VARCHAR);
CREATE TABLE ZABCDEMAILADDRESS (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZISPRIMARY INTEGER,
  ZORDERINGINDEX INTEGER, ZOWNER INTEGER, ZADDRESS VARCHAR, ZADDRESSNORMALIZED VARCHAR, ZLABEL VARCHAR);
CREATE INDEX ZABCDPHONENUMBER_ZOWNER_INDEX ON ZABCDPHONENUMBER (ZOWNER);
CREATE INDEX ZABCDEMAILADDRESS_ZOWNER_INDEX ON ZABCDEMAILADDRESS (ZOWNER);
)";

// Only the columns the minimal inserts fill, with no indexes.
constexpr const char* kMinimalSchema = R"(
CREATE TABLE ZABCDRECORD (Z_PK INTEGER PRIMARY KEY, ZFIRSTNAME VARCHAR, ZLASTNAME VARCHAR, ZORGANIZATION VARCHAR);
CREATE TABLE ZABCDPHONENUMBER (Z_PK INTEGER PRIMARY KEY, ZOWNER INTEGER, ZFULLNUMBER VARCHAR);
CREATE TABLE ZABCDEMAILADDRESS (Z_PK INTEGER PRIMARY KEY, ZOWNER INTEGER, ZADDRESS VARCHAR);
)";

}  // namespace

AddressBookWriter::AddressBookWriter(const std::filesystem::path& file, AddressBookSchema schema, bool wal)
    : schema_(schema) {
  std::filesystem::create_directories(file.parent_path());
  // Old -wal and -shm files are removed along with the database, so a leftover journal from an
  // earlier run cannot mix into the new file.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
  check(db_, sqlite3_open(file.c_str(), &db_), "open");
  if (wal) {
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA wal_autocheckpoint=0");
  }
  const bool current = schema_ == AddressBookSchema::current;
  // sqlite3_exec runs every statement in the schema string, so a single call creates all the
  // tables and indexes.
  exec(current ? kCurrentSchema : kMinimalSchema);
  // The minimal insert keeps the parameter numbers of the current one. Its parameter count is
  // therefore still 4, and add() can bind the same four slots for both schemas, with slot 2 simply
  // left unused.
  insertRecord_ =
      prepare(current ? "INSERT INTO ZABCDRECORD (Z_ENT, Z_OPT, ZFIRSTNAME, ZMIDDLENAME, ZLASTNAME,"
                        " ZORGANIZATION, ZUNIQUEID) VALUES (22, 1, ?1, ?2, ?3, ?4, lower(hex(randomblob(16))))"
                      : "INSERT INTO ZABCDRECORD (ZFIRSTNAME, ZLASTNAME, ZORGANIZATION) VALUES (?1, ?3, ?4)");
  // The ordering index, ?3, exists only in the current statement, which is why addPhone binds it
  // only for that schema.
  insertPhone_ = prepare(current ? "INSERT INTO ZABCDPHONENUMBER (Z_ENT, Z_OPT, ZOWNER, ZFULLNUMBER, ZORDERINGINDEX,"
                                   " ZLABEL) VALUES (19, 1, ?1, ?2, ?3, '_$!<Mobile>!$_')"
                                 : "INSERT INTO ZABCDPHONENUMBER (ZOWNER, ZFULLNUMBER) VALUES (?1, ?2)");
  // The current statement takes a normalized address as ?3 and an ordering index as ?4, and the
  // minimal one takes only the owner and the address.
  insertEmail_ = prepare(current ? "INSERT INTO ZABCDEMAILADDRESS (Z_ENT, Z_OPT, ZOWNER, ZADDRESS, ZADDRESSNORMALIZED,"
                                   " ZORDERINGINDEX, ZLABEL) VALUES (11, 1, ?1, ?2, ?3, ?4, '_$!<Home>!$_')"
                                 : "INSERT INTO ZABCDEMAILADDRESS (ZOWNER, ZADDRESS) VALUES (?1, ?2)");
}

AddressBookWriter::~AddressBookWriter() {
  // Statements are finalized before the close, because sqlite3_close refuses to close a connection
  // that still has unfinalized statements.
  for (auto* statement : statements_) sqlite3_finalize(statement);
  sqlite3_close(db_);
}

sqlite3_stmt* AddressBookWriter::prepare(const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  check(db_, sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), "prepare");
  // Every prepared statement is recorded here so that the destructor can finalize it.
  statements_.push_back(statement);
  return statement;
}

void AddressBookWriter::exec(const std::string& sql) {
  check(db_, sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), "exec");
}

// Without these, each insert commits on its own.
void AddressBookWriter::begin() { exec("BEGIN"); }
void AddressBookWriter::commit() { exec("COMMIT"); }

std::int64_t AddressBookWriter::add(const AddressBookContact& contact) {
  // sqlite3_reset keeps the earlier bindings, so every slot the statement uses is bound again on
  // each call.
  sqlite3_reset(insertRecord_);
  bindText(insertRecord_, 1, contact.first);
  bindText(insertRecord_, 2, contact.middle);
  bindText(insertRecord_, 3, contact.last);
  bindText(insertRecord_, 4, contact.organization);
  check(db_, sqlite3_step(insertRecord_), "insert record");
  // Z_PK is an INTEGER PRIMARY KEY, which makes it the rowid. It has to be read here, because the
  // phone and email inserts that follow change the last rowid.
  const std::int64_t owner = sqlite3_last_insert_rowid(db_);
  for (std::size_t i = 0; i < contact.phones.size(); ++i) {
    // The ordering index is the list position, so two phones get 0 and 1.
    addPhone(owner, contact.phones[i], static_cast<std::int64_t>(i));
  }
  for (std::size_t i = 0; i < contact.emails.size(); ++i) {
    // No normalized form is passed, so ZADDRESSNORMALIZED stays NULL. A caller that needs it set
    // must call addEmail directly.
    addEmail(owner, contact.emails[i], std::nullopt, static_cast<std::int64_t>(i));
  }
  return owner;
}

void AddressBookWriter::addPhone(std::int64_t owner, const std::string& number, std::int64_t orderingIndex) {
  sqlite3_reset(insertPhone_);
  sqlite3_bind_int64(insertPhone_, 1, owner);
  bindText(insertPhone_, 2, number);
  // The minimal statement has no third parameter, so the ordering index is dropped for that
  // schema.
  if (schema_ == AddressBookSchema::current) sqlite3_bind_int64(insertPhone_, 3, orderingIndex);
  check(db_, sqlite3_step(insertPhone_), "insert phone");
}

void AddressBookWriter::addEmail(std::int64_t owner, const std::optional<std::string>& address,
                                 const std::optional<std::string>& normalized, std::int64_t orderingIndex) {
  sqlite3_reset(insertEmail_);
  sqlite3_bind_int64(insertEmail_, 1, owner);
  bindText(insertEmail_, 2, address);
  if (schema_ == AddressBookSchema::current) {
    bindText(insertEmail_, 3, normalized);
    sqlite3_bind_int64(insertEmail_, 4, orderingIndex);
  }
  check(db_, sqlite3_step(insertEmail_), "insert email");
}

}  // namespace quorvel::fixtures
