/*
 * Tests the SQLiteDatabase wrapper against a small file it opens read-only. The tests cover typed
 * column reads with UTF-8 repair and NULL handling, SQLiteError carrying SQLite's own message, and
 * handler exceptions passing through. They also cover column-name lookup, memory mapping, and a
 * per-statement step budget reported through work(). Each fixture test first writes a fresh
 * messages folder whose chat.db gets a four-row sample table, then opens that file through path().
 */
#include "QuorvelKit/SQLiteDatabase.h"

#include <gtest/gtest.h>

#include "ExpectThrow.h"
#include "FixtureFolder.h"

namespace quorvel {
namespace {

using testing::TempDir;

// Every test using this fixture gets its own TempDir, so writes from one test never reach another.
class SQLiteDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The writer creates the current Messages schema, which the column-name test later relies on
    // for the message table. The exec adds the sample table: one row of each type, one all-NULL
    // row, and two rows of unusual text bytes.
    fixtures::MessagesFolderWriter writer(dir / "db", fixtures::SchemaKind::current);
    writer.exec(
        "CREATE TABLE sample (n INTEGER, t TEXT, b BLOB);"
        "INSERT INTO sample VALUES (1, 'one', x'0102');"
        "INSERT INTO sample VALUES (NULL, NULL, NULL);"
        "INSERT INTO sample VALUES (3, CAST(x'61ff62' AS TEXT), x'');"
        "INSERT INTO sample VALUES (4, CAST(x'61006263' AS TEXT), x'00');");
  }
  std::filesystem::path path() const { return dir / "db" / "chat.db"; }
  TempDir dir;
};

TEST_F(SQLiteDatabaseTest, ReadsIntegersTextAndBlobsWithNullsAsDocumented) {
  SQLiteDatabase db(path());
  std::vector<std::tuple<std::int64_t, std::optional<std::string>, std::optional<std::string>>> rows;
  // The handler runs once per row in result order. ORDER BY rowid keeps insertion order, so
  // rows[i] matches the i-th INSERT.
  db.query("SELECT n, t, b FROM sample ORDER BY rowid", [&](const SQLiteDatabase::Row& row) {
    rows.emplace_back(row.integerColumn(0), row.textColumn(1), row.blobColumn(2));
  });
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], std::make_tuple(1, std::optional<std::string>("one"), std::optional<std::string>("\x01\x02")));
  // A NULL integer reads as 0, while NULL text and blob read as nullopt.
  EXPECT_EQ(rows[1], std::make_tuple(0, std::nullopt, std::nullopt));
  // Invalid UTF-8 becomes U+FFFD; a zero-length blob reads as absent.
  EXPECT_EQ(rows[2], std::make_tuple(3,
                                     std::optional<std::string>("a\xEF\xBF\xBD"
                                                                "b"),
                                     std::nullopt));
  // Text is read to its stored length: an embedded NUL shows as U+FFFD and
  // hides nothing after it. A one-byte blob of zero is kept.
  EXPECT_EQ(rows[3], std::make_tuple(4,
                                     std::optional<std::string>("a\xEF\xBF\xBD"
                                                                "bc"),
                                     std::optional<std::string>(std::string(1, '\0'))));
}

TEST_F(SQLiteDatabaseTest, TextKeepingNULTellsANULFromAStoredReplacementCharacter) {
  SQLiteDatabase db(path());
  std::vector<std::optional<std::string>> texts;
  // UNION ALL appends a fifth row after the four sample rows. texts[1] is the NULL row and
  // texts[3] is the row with an embedded NUL.
  db.query("SELECT t FROM sample UNION ALL SELECT CAST(x'61efbfbd00ff' AS TEXT)",
           [&](const SQLiteDatabase::Row& row) { texts.push_back(row.textColumnKeepingNUL(0)); });
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[1], std::nullopt);
  EXPECT_EQ(texts[3], std::string("a\0bc", 4));
  // A stored U+FFFD and a NUL stay apart; invalid bytes are still repaired.
  EXPECT_EQ(texts[4], std::string("a\xEF\xBF\xBD\0\xEF\xBF\xBD", 8));
}

TEST_F(SQLiteDatabaseTest, OpeningAMissingFileFailsAndCreatesNothing) {
  const auto missing = dir / "nothing.db";
  // The path does not exist, so a constructor that may not create files must fail here. The exists
  // check confirms that no empty file was left behind.
  EXPECT_THROW_MSG(SQLiteDatabase db(missing), SQLiteError, "Cannot open database: unable to open database file");
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(SQLiteDatabaseTest, OpeningIsReadOnly) {
  SQLiteDatabase db(path());
  // Every writing statement is refused because the connection is read-only, not only DELETE.
  EXPECT_THROW(db.query("INSERT INTO sample VALUES (9, 'x', NULL)", [](const auto&) {}), SQLiteError);
  EXPECT_THROW_MSG(db.query("DELETE FROM sample", [](const auto&) {}), SQLiteError,
                   "attempt to write a readonly database");
}

TEST_F(SQLiteDatabaseTest, StatementErrorsCarrySQLitesOwnMessage) {
  SQLiteDatabase db(path());
  EXPECT_THROW_MSG(db.query("SELECT missing_column FROM sample", [](const auto&) {}), SQLiteError,
                   "no such column: missing_column");
}

TEST_F(SQLiteDatabaseTest, NoRowsNeverCallsTheHandler) {
  SQLiteDatabase db(path());
  int calls = 0;
  // An empty statement and a comment-only statement compile to nothing. query must accept them
  // without throwing and without calling the handler.
  for (const char* statement : {"SELECT n FROM sample WHERE n > 100", "", "  -- nothing\n"}) {
    db.query(statement, [&](const auto&) { ++calls; });
  }
  EXPECT_EQ(calls, 0);
}

TEST_F(SQLiteDatabaseTest, AHandlerErrorStopsTheLoopAndReachesTheCallerUnchanged) {
  SQLiteDatabase db(path());
  int calls = 0;
  struct Stop {};
  EXPECT_THROW(db.query("SELECT n FROM sample",
                        [&](const auto&) {
                          // Throws on the second row, so the test can check that no third call
                          // happens after the throw.
                          if (++calls == 2) throw Stop{};
                        }),
               Stop);
  EXPECT_EQ(calls, 2);
  // The statement was finalized: the connection still works and can be reused.
  db.query("SELECT COUNT(*) FROM sample", [&](const auto& row) { EXPECT_EQ(row.integerColumn(0), 4); });
}

TEST_F(SQLiteDatabaseTest, ColumnNamesOfATableAndOfNoTable) {
  SQLiteDatabase db(path());
  EXPECT_EQ(db.columnNames("sample"), (std::set<std::string>{"n", "t", "b"}));
  // An unknown table gives an empty set rather than an error.
  EXPECT_TRUE(db.columnNames("no_such_table").empty());
  const auto message = db.columnNames("message");
  for (const char* name : {"associated_message_emoji", "date_edited", "date_retracted", "destination_caller_id"}) {
    EXPECT_TRUE(message.contains(name)) << name;
  }
}

TEST_F(SQLiteDatabaseTest, AMappedDatabaseReadsTheSameRows) {
  const auto rows = [](const SQLiteDatabase& db) {
    std::vector<std::string> read;
    db.query("SELECT n, t FROM sample", [&](const SQLiteDatabase::Row& row) {
      read.push_back(std::to_string(row.integerColumn(0)) + row.textColumn(1).value_or("-"));
    });
    return read;
  };
  SQLiteDatabase plain(path());
  SQLiteDatabase mapped(path());
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path()));
  // mapIntoMemory returns the size actually mapped. Asking for exactly the file size gets all of
  // it.
  EXPECT_EQ(mapped.mapIntoMemory(size), size);
  EXPECT_EQ(rows(mapped), rows(plain));
  EXPECT_EQ(mapped.mapIntoMemory(-1), 0);  // a negative size asks for no map
}

// A statement that would run for ever: a recursive query with no end.
constexpr const char* kEndlessStatement =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT COUNT(*) FROM n";

TEST_F(SQLiteDatabaseTest, StatementsAreBoundedByAStepBudgetThatGrowsWithTheDatabase) {
  SQLiteDatabase db(path());
  std::int64_t pages = 0;
  db.query("PRAGMA page_count", [&](const auto& row) { pages = row.integerColumn(0); });
  ASSERT_GT(pages, 0);
  // The default budget is 1000 steps per page plus 100,000,000. For example, a 10-page file gets
  // 100,010,000 steps.
  EXPECT_EQ(db.work().budget, static_cast<std::uint64_t>(pages) * 1000 + 100'000'000);

  db.setStepBudget(200'000);
  EXPECT_THROW_MSG(db.query(kEndlessStatement, [](const auto&) { FAIL() << "an endless statement returned a row"; }),
                   SQLiteError,
                   "The Messages database could not be read: one statement took more than 200000 steps, far more "
                   "than a database of this size needs. The database is damaged or was not written by Messages.");
  // Stopped within a check interval of the budget, and counted.
  EXPECT_GT(db.work().mostSteps, 200'000u);
  // The 210,000 upper bound allows an overshoot of up to 10,000 steps past the 200,000 budget
  // before the statement is stopped.
  EXPECT_LT(db.work().mostSteps, 210'000u);

  // Each statement has a budget of its own, and the connection goes on working.
  const struct {
    const char* name;
    const char* statement;
    bool finishes;
  } cases[] = {
      {"a short recursion",
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
       "SELECT COUNT(*) FROM n",
       true},
      {"the endless one again", kEndlessStatement, false},
      {"a plain read after it", "SELECT COUNT(*) FROM sample", true},
  };
  // All cases share one connection, run in order after the earlier failure. This shows each
  // statement gets a fresh budget and a stopped statement leaves the connection usable.
  for (const auto& c : cases) {
    bool finished = true;
    try {
      db.query(c.statement, [](const auto&) {});
    } catch (const SQLiteError&) {
      finished = false;
    }
    EXPECT_EQ(finished, c.finishes) << c.name;
  }
}

TEST_F(SQLiteDatabaseTest, AStatementIsStoppedOnlyOnceItHasTrulyPassedItsBudget) {
  // SQLite brings its count of a statement's steps up to date only between
  // rows; the budget must hold both within one long step and over many short ones.
  const struct {
    const char* name;
    const char* statement;
  } cases[] = {
      {"one row after a long step",
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) SELECT SUM(i) FROM n"},
      {"many rows of a few steps each",
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) SELECT i FROM n"},
  };
  for (const auto& c : cases) {
    SQLiteDatabase measuring(path());
    measuring.query(c.statement, [](const auto&) {});
    // A fresh connection with the default budget records the exact step count of this statement as
    // mostSteps.
    const std::uint64_t steps = measuring.work().mostSteps;
    ASSERT_GT(steps, 50'000u) << c.name;

    SQLiteDatabase exact(path());
    // A budget equal to the measured count must pass, so a statement is stopped only when its
    // steps exceed the budget, not when they reach it.
    exact.setStepBudget(steps);
    EXPECT_NO_THROW(exact.query(c.statement, [](const auto&) {})) << c.name;
    // The count is the same on a second run, so the budget check does not change how steps are
    // counted.
    EXPECT_EQ(exact.work().mostSteps, steps) << c.name;

    SQLiteDatabase under(path());
    // 3000 below the measured count must fail in both shapes: one long step, and many short rows.
    under.setStepBudget(steps - 3000);
    EXPECT_THROW(under.query(c.statement, [](const auto&) {}), SQLiteError) << c.name;
  }
}

// Not a fixture test: each case writes its own damaged file instead of opening the good one.
TEST(SQLiteDatabaseOpenTest, RandomBytesAndTruncatedFilesFailWithSQLiteError) {
  TempDir dir;
  { fixtures::MessagesFolderWriter writer(dir / "good", fixtures::SchemaKind::current); }
  const std::string good = testing::readFile(dir / "good" / "chat.db");
  std::string random(8192, '\0');
  // Fills the buffer with deterministic pseudo-random bytes, so every run sees the same input.
  for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::pair<const char*, std::string> cases[] = {
      {"random", random},
      {"truncated", good.substr(0, good.size() / 3)},
      {"header only", good.substr(0, 100)},
  };
  for (const auto& [name, bytes] : cases) {
    const auto path = dir / (std::string(name) + ".db");
    fixtures::MessagesFolderWriter::writeRaw(path, bytes);
    // Opening, reading column names and querying run in sequence. Whichever fails first must throw
    // SQLiteError with a non-empty message; no other exception type or crash is accepted.
    EXPECT_THROW_MSG(SQLiteDatabase db(path); db.columnNames("message");
                     db.query("SELECT ROWID, id, service FROM handle", [](const auto&) {}), SQLiteError,
                     ::testing::Not(::testing::IsEmpty()))
        << name;
  }
}

}  // namespace
}  // namespace quorvel
