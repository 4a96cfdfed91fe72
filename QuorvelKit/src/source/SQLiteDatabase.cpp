#include "QuorvelKit/SQLiteDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <string_view>

#include "support/Utf8.h"

namespace quorvel {

namespace {

// Every statement may take this many steps of SQLite's virtual machine per
// page of the database, plus a fixed allowance for small databases.
constexpr std::uint64_t kStepsPerPage = 1'000;
constexpr std::uint64_t kFixedSteps = 100'000'000;
// How many steps SQLite runs between two calls of the progress handler: a
// power of two, so that it divides 2^32 (see StepCounter).
constexpr std::uint64_t kStepsBetweenChecks = 1'024;

// Counts the steps of one statement. SQLite's own count of them
// (SQLITE_STMTSTATUS_VM_STEP) is exact but only brought up to date when a call
// of sqlite3_step returns, and 32 bits wide; the progress handler is called
// within a step, each time the step's own count passes the next multiple of
// kStepsBetweenChecks of the statement's total. So at the k-th call within one
// step the statement has taken at least (floor(done / interval) + k) *
// interval steps, where `done` counts the steps of the calls of sqlite3_step
// that have returned: a lower bound that trails the true count by no more than
// a few instructions, so that a statement is stopped only once it has truly
// gone past its budget, and at most one interval later.
struct StepCounter {
  sqlite3_stmt* statement;
  std::uint64_t budget;
  std::uint32_t lastStatus = 0;
  std::uint64_t done = 0;
  std::uint64_t callsInStep = 0;
  std::uint64_t steps = 0;

  // Takes in the steps of calls of sqlite3_step that returned since the last
  // look. The 32-bit count wraps; a single step that ran more than 2^32
  // instructions is known from the handler's calls to have run at least that
  // many, which gives the count that was lost.
  void takeFinishedSteps() {
    const auto status = static_cast<std::uint32_t>(sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_VM_STEP, 0));
    if (status == lastStatus && callsInStep == 0) return;
    std::uint64_t delta = static_cast<std::uint32_t>(status - lastStatus);
    const std::uint64_t seen = (done / kStepsBetweenChecks + callsInStep) * kStepsBetweenChecks;
    const std::uint64_t atLeast = seen > done ? seen - done : 0;
    constexpr std::uint64_t kWrap = std::uint64_t{1} << 32;
    if (atLeast > delta) delta += (atLeast - delta + kWrap - 1) / kWrap * kWrap;
    if (status == lastStatus && delta == 0) return;  // still within the same step
    done += delta;
    lastStatus = status;
    callsInStep = 0;
    steps = done;
  }

  // Called by the progress handler within a step.
  void progress() {
    const auto status = static_cast<std::uint32_t>(sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_VM_STEP, 0));
    if (status != lastStatus) takeFinishedSteps();
    ++callsInStep;
    steps = std::max(steps, (done / kStepsBetweenChecks + callsInStep) * kStepsBetweenChecks);
  }

  bool exceeded() const { return steps > budget; }
};

int checkSteps(void* context) {
  auto* counter = static_cast<StepCounter*>(context);
  counter->progress();
  return counter->exceeded() ? 1 : 0;
}

// Finalizes the statement and detaches the step counter on every path out of
// `query`, recording the steps the statement took.
struct StatementGuard {
  sqlite3* connection;
  StepCounter& counter;
  SQLiteDatabase::Work& work;
  ~StatementGuard() {
    counter.takeFinishedSteps();
    work.mostSteps = std::max(work.mostSteps, counter.steps);
    sqlite3_progress_handler(connection, 0, nullptr, nullptr);
    sqlite3_finalize(counter.statement);
  }
};

std::string budgetExceeded(std::uint64_t budget) {
  return "The Messages database could not be read: one statement took more than " + std::to_string(budget) +
         " steps, far more than a database of this size needs. The database is damaged or was not written by "
         "Messages.";
}

}  // namespace

std::int64_t SQLiteDatabase::Row::integerColumn(int index) const { return sqlite3_column_int64(statement_, index); }

std::optional<std::string> SQLiteDatabase::Row::textColumnKeepingNUL(int index) const {
  const unsigned char* text = sqlite3_column_text(statement_, index);
  if (text == nullptr) return std::nullopt;
  // The stored length, read after the text: an embedded NUL does not end it.
  const int length = sqlite3_column_bytes(statement_, index);
  return detail::repairUtf8(
      std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(std::max(length, 0))));
}

std::optional<std::string> SQLiteDatabase::Row::textColumn(int index) const {
  auto text = textColumnKeepingNUL(index);
  if (!text) return std::nullopt;
  return detail::replacingNUL(std::move(*text));
}

std::optional<std::string> SQLiteDatabase::Row::blobColumn(int index) const {
  const void* bytes = sqlite3_column_blob(statement_, index);
  const int count = sqlite3_column_bytes(statement_, index);
  if (bytes == nullptr || count <= 0) return std::nullopt;
  return std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(count));
}

SQLiteDatabase::SQLiteDatabase(const std::filesystem::path& path) {
  sqlite3* connection = nullptr;
  const int result = sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr);
  if (result != SQLITE_OK) {
    std::string detail = connection != nullptr ? sqlite3_errmsg(connection) : "code " + std::to_string(result);
    sqlite3_close(connection);
    throw SQLiteError("Cannot open database: " + detail);
  }
  handle_ = connection;
  // A file that is no database fails here too; its budget then does not
  // matter, since the first statement on it reports the failure.
  work_.budget = kFixedSteps;
  try {
    query("PRAGMA page_count", [&](const Row& row) {
      work_.budget += static_cast<std::uint64_t>(std::max<std::int64_t>(row.integerColumn(0), 0)) * kStepsPerPage;
    });
  } catch (const SQLiteError&) {
  }
}

SQLiteDatabase::~SQLiteDatabase() { sqlite3_close(handle_); }

void SQLiteDatabase::query(const std::string& sql, const RowHandler& handler) const {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(handle_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    throw SQLiteError(sqlite3_errmsg(handle_));
  }
  // A text of only blanks or comments prepares to no statement: it has no rows
  // (stepping nothing would be an API misuse, not a database error).
  if (statement == nullptr) return;
  StepCounter counter{statement, work_.budget};
  StatementGuard guard{handle_, counter, work_};
  sqlite3_progress_handler(handle_, static_cast<int>(kStepsBetweenChecks), checkSteps, &counter);
  const Row row(statement);
  while (true) {
    const int result = sqlite3_step(statement);
    if (result == SQLITE_ROW) {
      handler(row);
    } else if (result == SQLITE_DONE) {
      return;
    } else if (result == SQLITE_INTERRUPT && counter.exceeded()) {
      throw SQLiteError(budgetExceeded(counter.budget));
    } else {
      throw SQLiteError(sqlite3_errmsg(handle_));
    }
  }
}

SQLiteDatabase::Work SQLiteDatabase::work() const { return work_; }

void SQLiteDatabase::setStepBudget(std::uint64_t steps) { work_.budget = steps; }

std::int64_t SQLiteDatabase::mapIntoMemory(std::int64_t bytes) {
  std::int64_t taken = 0;
  query("PRAGMA mmap_size = " + std::to_string(std::max<std::int64_t>(bytes, 0)),
        [&](const Row& row) { taken = row.integerColumn(0); });
  return taken;
}

std::set<std::string> SQLiteDatabase::columnNames(const std::string& table) const {
  std::set<std::string> names;
  query("SELECT name FROM pragma_table_info('" + table + "')",
        [&](const Row& row) { names.insert(row.textColumn(0).value_or("")); });
  return names;
}

}  // namespace quorvel
