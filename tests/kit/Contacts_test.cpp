#include "QuorvelKit/Contacts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AddressBookWriter.h"
#include "ExpectThrow.h"
#include "TempDir.h"
#include "contacts/ContactsReading.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using fixtures::AddressBookContact;
using fixtures::AddressBookSchema;
using fixtures::AddressBookWriter;
using Names = std::map<std::string, std::string>;
using Contacts::ContactsError;
using Contacts::loadNames;

void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The same contacts as a vCard 3.0 file.
std::string vCardOf(const std::vector<AddressBookContact>& contacts) {
  std::string text;
  for (const auto& contact : contacts) {
    text += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    if (contact.first || contact.middle || contact.last) {
      text += "N:" + contact.last.value_or("") + ";" + contact.first.value_or("") + ";" + contact.middle.value_or("") +
              ";;\r\n";
    }
    if (contact.organization) text += "ORG:" + *contact.organization + ";\r\n";
    for (const auto& phone : contact.phones) text += "TEL;type=CELL:" + phone + "\r\n";
    for (const auto& email : contact.emails) text += "EMAIL;type=INTERNET:" + email + "\r\n";
    text += "END:VCARD\r\n";
  }
  return text;
}

// The naming rules, run on both kinds of source from the same contacts.
class ContactRulesTest : public ::testing::TestWithParam<const char*> {
 protected:
  Names load(const std::vector<AddressBookContact>& contacts) {
    if (std::string(GetParam()) == "vcard") {
      writeText(dir / "contacts.vcf", vCardOf(contacts));
      return loadNames(dir / "contacts.vcf");
    }
    {
      AddressBookWriter writer(dir / "AddressBook-v22.abcddb");
      for (const auto& contact : contacts) writer.add(contact);
    }
    return loadNames(dir / "AddressBook-v22.abcddb");
  }

  testing::TempDir dir;
};

TEST_P(ContactRulesTest, NamesKeysAndFirstClaims) {
  const Names names = load({
      {"John", "Q.", "Appleseed", "Apple", {"+1 (555) 555-0100", "555-0199"}, {"John@Example.COM"}},
      {std::nullopt, std::nullopt, std::nullopt, "Pizza Place", {"555-0123"}, {"orders@pizza.example"}},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, {"555-0777"}, {"nobody@example.com"}},
      {"Jane",
       std::nullopt,
       "Appleseed",
       std::nullopt,
       {"555-555-0100", "(no number)"},
       {"just text", "jane@example.com"}},
      {"Solo", std::nullopt, std::nullopt, std::nullopt, {"+44 20 7946 0958"}, {}},
  });
  const Names expected = {
      // full name wins over the organisation; +1 and punctuation fall away
      {"5555550100", "John Q. Appleseed"},
      {"5550199", "John Q. Appleseed"},
      {"john@example.com", "John Q. Appleseed"},  // lowercased
      // organisation when there is no name
      {"5550123", "Pizza Place"},
      {"orders@pizza.example", "Pizza Place"},
      // neither: nothing from the third contact; the shared number stays John's;
      // texts with no digits and no at sign add nothing
      {"jane@example.com", "Jane Appleseed"},
      // eleven digits or more: the last ten
      {"2079460958", "Solo"},
  };
  EXPECT_EQ(names, expected);
}

// A name of more than 1,000 characters (Unicode scalars, not bytes) keeps its
// first 1,000 and ends in "…"; a space where it is cut is dropped. However long
// the stored name, only its start is read.
TEST_P(ContactRulesTest, LongNamesAreCutAtAThousandCharacters) {
  const std::string ellipsis = "\u2026";
  std::string accented;
  for (int i = 0; i < 1500; ++i) accented += "\u00E9";
  const struct {
    const char* what;
    std::optional<std::string> first, last, organization;
    std::string expected;
  } cases[] = {
      {"exactly a thousand", std::string(1000, 'a'), std::nullopt, std::nullopt, std::string(1000, 'a')},
      {"one more", std::string(1001, 'b'), std::nullopt, std::nullopt, std::string(1000, 'b') + ellipsis},
      {"forty thousand", std::string(40000, 'c'), std::nullopt, std::nullopt, std::string(1000, 'c') + ellipsis},
      {"two-byte characters", accented, std::nullopt, std::nullopt, accented.substr(0, 2000) + ellipsis},
      {"parts joined first", std::string(600, 'd'), std::string(600, 'e'), std::nullopt,
       std::string(600, 'd') + " " + std::string(399, 'e') + ellipsis},
      {"cut at the space", std::string(999, 'f'), "Lee", std::nullopt, std::string(999, 'f') + ellipsis},
      {"organisation", std::nullopt, std::nullopt, std::string(5000, 'g'), std::string(1000, 'g') + ellipsis},
  };
  std::vector<AddressBookContact> contacts;
  for (const auto& c : cases) {
    contacts.push_back(
        {c.first, std::nullopt, c.last, c.organization, {"555-" + std::to_string(1000 + contacts.size())}, {}});
  }
  const Names names = load(contacts);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(names.at("555" + std::to_string(1000 + i)), cases[i].expected) << cases[i].what;
  }
}

INSTANTIATE_TEST_SUITE_P(BothSources, ContactRulesTest, ::testing::Values("vcard", "database"));

TEST(ContactsDatabaseTest, NumbersAndAddressesInTheirStoredOrder) {
  testing::TempDir dir;
  const fs::path file = dir / "AddressBook-v22.abcddb";
  {
    AddressBookWriter writer(file);
    const auto first = writer.add({"First", std::nullopt, std::nullopt, std::nullopt, {}, {}});
    const auto second = writer.add({"Second", std::nullopt, std::nullopt, std::nullopt, {}, {}});
    // Rows stored against their ordering index: the index decides, across owners.
    writer.addPhone(second, "111", 0);
    writer.addPhone(first, "222", 1);
    writer.addPhone(first, "111", 0);
    // An empty address gives way to the normalised one.
    writer.addEmail(first, std::string(), "first@example.com", 0);
    writer.addEmail(second, std::nullopt, std::nullopt, 0);
    writer.addEmail(second, "Second@Example.com", "second@example.com", 1);
    writer.addPhone(first, "", 2);
  }
  EXPECT_EQ(
      loadNames(file),
      (Names{{"111", "First"}, {"222", "First"}, {"first@example.com", "First"}, {"second@example.com", "Second"}}));
}

TEST(ContactsDatabaseTest, OlderSchemaWithoutOptionalColumns) {
  testing::TempDir dir;
  const fs::path file = dir / "AddressBook-v22.abcddb";
  {
    AddressBookWriter writer(file, AddressBookSchema::minimal);
    writer.add({"Ann", std::nullopt, "Lee", std::nullopt, {"555-1000"}, {"ann@example.com"}});
  }
  EXPECT_EQ(loadNames(file), (Names{{"5551000", "Ann Lee"}, {"ann@example.com", "Ann Lee"}}));
}

// The user's database in use (rows only in its -wal): read through a private
// copy, the original and its companions left byte for byte as they were, and
// the copy gone afterwards.
TEST(ContactsDatabaseTest, ReadsAPrivateCopyWithItsWriteAheadLog) {
  testing::TempDir dir;
  testing::TempDir temporary;
  const fs::path file = dir / "AddressBook-v22.abcddb";
  AddressBookWriter writer(file, AddressBookSchema::current, /*wal=*/true);
  writer.add({"Wal", std::nullopt, "Only", std::nullopt, {"555-2000"}, {}});
  ASSERT_GT(fs::file_size(file.string() + "-wal"), 0u);

  std::map<std::string, std::string> before;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    before[entry.path().filename()] = testing::readFile(entry.path());
  chmod(dir.path().c_str(), 0500);  // nothing may be written beside the original

  const char* previous = getenv("TMPDIR");
  const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
  setenv("TMPDIR", temporary.path().c_str(), 1);
  const Names names = loadNames(file);
  saved ? setenv("TMPDIR", saved->c_str(), 1) : unsetenv("TMPDIR");
  chmod(dir.path().c_str(), 0700);

  EXPECT_EQ(names, (Names{{"5552000", "Wal Only"}}));
  std::map<std::string, std::string> after;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    after[entry.path().filename()] = testing::readFile(entry.path());
  EXPECT_EQ(after, before);
  EXPECT_TRUE(fs::is_empty(temporary.path()));
}

TEST(ContactsFolderTest, TopDatabaseThenSourcesInNameOrder) {
  testing::TempDir dir;
  const fs::path book = dir / "AddressBook";
  AddressBookWriter(book / "Sources" / "B-source" / "AddressBook-v22.abcddb")
      .add({"From B", std::nullopt, std::nullopt, std::nullopt, {"3", "4"}, {}});
  AddressBookWriter(book / "Sources" / "A-source" / "AddressBook-v22.abcddb")
      .add({"From A", std::nullopt, std::nullopt, std::nullopt, {"2", "3"}, {}});
  AddressBookWriter(book / "AddressBook-v22.abcddb")
      .add({"Top", std::nullopt, std::nullopt, std::nullopt, {"1", "2"}, {}});
  fs::create_directories(book / "Sources" / "0-empty");  // no database: passed over
  writeText(book / "Sources" / "C-broken" / "AddressBook-v22.abcddb", "not a database at all");

  EXPECT_EQ(loadNames(book), (Names{{"1", "Top"}, {"2", "Top"}, {"3", "From A"}, {"4", "From B"}}));

  // Without the top database, the Sources alone are read.
  fs::remove(book / "AddressBook-v22.abcddb");
  EXPECT_EQ(loadNames(book), (Names{{"2", "From A"}, {"3", "From A"}, {"4", "From B"}}));
}

// Each bad source: ContactsError with a sentence that names the path and says why.
TEST(ContactsErrorTest, UnreadableSources) {
  testing::TempDir dir;
  writeText(dir / "notes.txt", "Shopping list\nmilk\n");
  writeText(dir / "empty.vcf", "");
  writeText(dir / "utf16.vcf", std::string("\xFF\xFE"
                                           "B\0E\0G\0I\0N\0",
                                           12));
  writeText(dir / "binary.vcf", std::string(100000, '\0'));
  writeText(dir / "fake.abcddb", std::string("SQLite format 3\0", 16) + std::string(2000, 'x'));
  fs::create_directories(dir / "EmptyBook" / "Sources" / "X");
  {
    AddressBookWriter other(dir / "other.db");
    other.exec("DROP TABLE ZABCDRECORD");
  }
  ASSERT_EQ(mkfifo((dir / "pipe.vcf").c_str(), 0600), 0);

  const struct {
    fs::path path;
    const char* reason;
  } cases[] = {
      {dir / "missing.vcf", "no such file or folder"},
      {dir / "notes.txt", "it is neither a vCard file nor a Contacts database"},
      {dir / "empty.vcf", "it is neither a vCard file nor a Contacts database"},
      {dir / "binary.vcf", "it is neither a vCard file nor a Contacts database"},
      {dir / "utf16.vcf", "it is UTF-16 text"},
      {dir / "fake.abcddb", "it is not a readable database"},
      {dir / "other.db", "it is not a Contacts database (it has no ZABCDRECORD table)"},
      {dir / "EmptyBook", "the folder holds no AddressBook-v22.abcddb"},
      {dir / "pipe.vcf", "it is not a regular file"},  // and never waits for a writer
  };
  for (const auto& c : cases) {
    EXPECT_THROW_MSG(loadNames(c.path), ContactsError,
                     ::testing::StartsWith("Cannot read contacts from " + c.path.string() + ": " + c.reason))
        << c.path;
  }
}

// Tables whose reading could hide work or memory without end behind a plain
// SELECT: a view (here one yielding a name of a million characters from a file
// of a few kilobytes), a virtual table, a column computed when it is read.
TEST(ContactsErrorTest, ViewsVirtualTablesAndComputedColumnsAreRefused) {
  testing::TempDir dir;
  const struct {
    const char* name;
    const char* sql;
    const char* reason;
  } cases[] = {
      {"record view",
       "DROP TABLE ZABCDRECORD; CREATE VIEW ZABCDRECORD AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
       "FROM n WHERE i < 4) SELECT i AS Z_PK, printf('%.*c', 1000000, 'x') AS ZFIRSTNAME, NULL AS ZMIDDLENAME, "
       "NULL AS ZLASTNAME, NULL AS ZORGANIZATION FROM n",
       "\u201CZABCDRECORD\u201D is a view, not a table"},
      {"number view",
       "DROP TABLE ZABCDPHONENUMBER; CREATE VIEW zabcdphonenumber AS SELECT 1 AS ZOWNER, '555' AS ZFULLNUMBER",
       "\u201Czabcdphonenumber\u201D is a view, not a table"},
      {"address virtual table",
       "DROP TABLE ZABCDEMAILADDRESS; CREATE VIRTUAL TABLE ZABCDEMAILADDRESS USING fts5(ZOWNER, ZADDRESS)",
       "\u201CZABCDEMAILADDRESS\u201D is a virtual table, not a table"},
      {"computed name",
       "DROP TABLE ZABCDRECORD; CREATE TABLE ZABCDRECORD (Z_PK INTEGER PRIMARY KEY, ZLASTNAME VARCHAR, ZFIRSTNAME "
       "VARCHAR GENERATED ALWAYS AS (printf('%.*c', 1000000, ZLASTNAME)) VIRTUAL)",
       "the column \u201CZFIRSTNAME\u201D of \u201CZABCDRECORD\u201D is computed when it is read"},
  };
  for (const auto& c : cases) {
    const fs::path file = dir / c.name / "AddressBook-v22.abcddb";
    {
      AddressBookWriter writer(file);
      writer.add({"Ann", std::nullopt, "Lee", std::nullopt, {"555-1000"}, {"ann@example.com"}});
      writer.exec(c.sql);
    }
    ASSERT_LT(fs::file_size(file), 100000u) << c.name;
    EXPECT_THROW_MSG(loadNames(file), ContactsError,
                     "Cannot read contacts from " + file.string() + ": " + c.reason + ".")
        << c.name;
  }
}

// A stored text is read only as far as a name can use it, however long it is.
TEST(ContactsDatabaseTest, ALongStoredTextIsReadOnlyAsFarAsANameShows) {
  testing::TempDir dir;
  const fs::path file = dir / "AddressBook-v22.abcddb";
  AddressBookWriter(file).add({std::string(2000000, 'a'), std::nullopt, "Lee", std::nullopt, {"555-1000"}, {}});
  const Names names = loadNames(file);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_LE(names.at("5551000").size(), 1000u * 4 + 8);
}

// The text a read holds (values read, names entered) is capped; beyond the cap
// the read fails with a sentence saying so, whichever source holds the text,
// and a folder does not pass over the database that overflowed.
TEST(ContactsErrorTest, TextBeyondTheCapFailsTheRead) {
  testing::TempDir dir;
  std::vector<AddressBookContact> many;
  for (int i = 0; i < 200; ++i) {
    many.push_back({"Person " + std::to_string(i),
                    std::nullopt,
                    "Lee",
                    std::nullopt,
                    {"555-" + std::to_string(1000 + i)},
                    {"p" + std::to_string(i) + "@example.com"}});
  }
  writeText(dir / "contacts.vcf", vCardOf(many));
  {
    AddressBookWriter writer(dir / "AddressBook" / "AddressBook-v22.abcddb");
    writer.begin();
    for (const auto& contact : many) writer.add(contact);
    writer.commit();
  }
  AddressBookWriter(dir / "AddressBook" / "Sources" / "A" / "AddressBook-v22.abcddb").add(many.front());

  for (const fs::path& source :
       {dir / "contacts.vcf", dir / "AddressBook" / "AddressBook-v22.abcddb", dir / "AddressBook"}) {
    EXPECT_EQ(detail::loadNamesWithin(source, 1000000).size(), 400u) << source;
    EXPECT_THROW_MSG(detail::loadNamesWithin(source, 5000), ContactsError,
                     "Cannot read contacts from " + source.string() +
                         ": its contacts hold more than 5000 bytes of text, more than any address book.")
        << source;
  }
}

TEST(ContactsErrorTest, FolderWhoseOnlyDatabaseIsBrokenReportsIt) {
  testing::TempDir dir;
  writeText(dir / "Sources" / "X" / "AddressBook-v22.abcddb", "garbage");
  EXPECT_THROW(loadNames(dir.path()), ContactsError);
}

// A vCard file with NUL bytes, broken lines and an unknown character set still
// gives the names that can be read.
TEST(ContactsVCardFileTest, DamagedFileKeepsWhatReads) {
  testing::TempDir dir;
  const std::string text =
      std::string("BEGIN:VCARD\nFN:Nul\0Name\nTEL:555-0001\nno colon here\n", 50) +
      "FN;CHARSET=KLINGON;QUOTED-PRINTABLE:=ZZ\nEND:VCARD\nBEGIN:VCARD\nFN:Second\nEMAIL:S@X.org\n";
  writeText(dir / "damaged.vcf", text);
  EXPECT_EQ(loadNames(dir / "damaged.vcf"), (Names{{"5550001", "Nul Name"}, {"s@x.org", "Second"}}));
}

}  // namespace
}  // namespace quorvel
